// Builds the initials table Chinese.dll from Unihan's readings; run by the build.
#include "initialstable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include <cstdio>

namespace {

// Unihan_Readings.txt as shipped: plain, bzip2-compressed (Debian) or inside Unihan.zip.
Result<QByteArray> readUnihan(const QString& path)
{
    // Compressed inputs are unpacked by external tools that write to standard output. The file
    // extension picks the tool.
    QStringList command;
    if (path.endsWith(u".bz2")) {
        command = {QStringLiteral("bzip2"), QStringLiteral("-dc"), path};
    } else if (path.endsWith(u".zip")) {
        command = {QStringLiteral("unzip"), QStringLiteral("-p"), path,
                   QStringLiteral("Unihan_Readings.txt")};
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return Error{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
        }
        return file.readAll();
    }
    QProcess process;
    // takeFirst removes the program name, leaving only its arguments.
    process.start(command.takeFirst(), command);
    // Waits two minutes. A timeout, a crash or a non-zero exit all count as failure.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return Error{QStringLiteral("cannot unpack %1: %2").arg(path, process.errorString())};
    }
    return process.readAllStandardOutput();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the initials table."));
    parser.addHelpOption();
    const QCommandLineOption unihanOption(QStringLiteral("unihan"), QStringLiteral("Unihan readings."),
                                          QStringLiteral("file"));
    const QCommandLineOption overrideOption(QStringLiteral("readings"), QStringLiteral("Reading overrides."),
                                            QStringLiteral("file"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Table to write."),
                                       QStringLiteral("file"));
    parser.addOptions({unihanOption, overrideOption, outOption});
    parser.process(app);
    // Unihan input and output are required and overrides are optional. showHelp exits with code 2.
    if (!parser.isSet(unihanOption) || !parser.isSet(outOption)) {
        parser.showHelp(2);
    }
    // Prints the message to stderr and gives exit code 1 for main to return.
    const auto fail = [](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    };

    InitialsTable table;
    const Result<QByteArray> unihan = readUnihan(parser.value(unihanOption));
    if (!unihan) {
        return fail(unihan.error());
    }
    // Overrides are applied after the Unihan readings.
    table.addUnihanReadings(*unihan);
    if (parser.isSet(overrideOption)) {
        QFile file(parser.value(overrideOption));
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        }
        if (const Status added = table.addOverrides(file.readAll()); !added) {
            return fail(added.error());
        }
    }
    const Result<QList<GbkIdeograph>> gbk = gbkIdeographs();
    if (!gbk) {
        return fail(gbk.error());
    }
    // Every character a GBK text can hold must be found: name the ones without a reading.
    QString missing;
    for (const GbkIdeograph& g : *gbk) {
        // Every GBK character without an initial is gathered into one string for the error.
        if (!table.initialOf(g.character)) {
            // fromUcs4 turns the code point into UTF-16, one or two units.
            missing += QString::fromUcs4(&g.character, 1);
        }
    }
    if (!missing.isEmpty()) {
        return fail(QStringLiteral("no reading for these GBK characters (add them to the overrides): ") +
                    missing);
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier table in
    // place.
    QSaveFile out(parser.value(outOption));
    // The table is rendered with the GBK characters in commonFirst order.
    const QByteArray text = table.render(commonFirst(*gbk));
    // A short write fails the run, as do open and commit errors.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    }
    return 0;
}
