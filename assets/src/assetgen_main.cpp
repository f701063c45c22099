// Draws the pictures of the style libraries and writes their .qrc files; run by the build.
#include "resourcelist.h"
#include "stylebuilder.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Build machines often run without a session; give the offscreen platform a private
    // runtime folder rather than a warning in every build log.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the style library sources."));
    parser.addHelpOption();
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Resource list."),
                                        QStringLiteral("file"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."),
                                       QStringLiteral("dir"));
    const QCommandLineOption sheetOption(
        QStringLiteral("sheet"), QStringLiteral("Also write a contact sheet."), QStringLiteral("png"));
    parser.addOptions({listOption, outOption, sheetOption});
    parser.process(app);
    if (!parser.isSet(listOption) || (!parser.isSet(outOption) && !parser.isSet(sheetOption))) {
        parser.showHelp(2);
    }

    const Result<QList<StyleResource>> list = readResourceList(parser.value(listOption));
    if (!list) {
        std::fprintf(stderr, "%s\n", qPrintable(list.error()));
        return 1;
    }
    if (parser.isSet(outOption)) {
        if (const Status built = buildStyleSources(*list, parser.value(outOption)); !built) {
            std::fprintf(stderr, "%s\n", qPrintable(built.error()));
            return 1;
        }
    }
    if (parser.isSet(sheetOption) && !contactSheet(*list).save(parser.value(sheetOption))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(sheetOption)));
        return 1;
    }
    return 0;
}
