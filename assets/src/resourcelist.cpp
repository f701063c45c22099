/*
 * Reads a whitespace-separated resource list into StyleResource records and checks each line as it
 * goes. readResourceList loads the file and hands its bytes to parseResourceList. The parse stops
 * at the first bad line and returns an Error with that line's 1-based number. isKnownResourceType
 * decides which type strings each library name accepts. Duplicates are caught with a set of
 * library-plus-path keys that lives for one parse.
 */
#include "resourcelist.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

Error lineError(int lineNo, const QString& what)
{
    return Error{QStringLiteral("resource list line %1: %2").arg(lineNo).arg(what)};
}

} // namespace

bool isKnownResourceType(const QString& library, const QString& type)
{
    static const QSet<QString> dpTypes{QStringLiteral("PNG"), QStringLiteral("BMP"), QStringLiteral("ICON"),
                                       QStringLiteral("FILE1")};
    static const QSet<QString> skinTypes{QStringLiteral("ICON"), QStringLiteral("RCDATA"),
                                         QStringLiteral("STRING")};
    // A library other than these two accepts no type, so its lines always fail. ICON is allowed in
    // both.
    if (library == u"DPStyle") {
        return dpTypes.contains(type);
    }
    if (library == u"QuorixStyle") {
        return skinTypes.contains(type);
    }
    return false;
}

Result<QList<StyleResource>> parseResourceList(const QByteArray& text)
{
    // Width and height take one to four digits each, so the largest size accepted is 9999x9999.
    // Zero is rejected further down.
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z0-9_]+$"));
    QList<StyleResource> list;
    QSet<QString> seen;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Splitting on '\n' alone leaves a carriage return at the end of CRLF lines, and trimmed()
        // removes it.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() < 5) {
            return lineError(lineNo, QStringLiteral("expected library, type, name, size and description"));
        }
        StyleResource r;
        r.library = fields[0];
        r.type = fields[1];
        r.name = fields[2];
        // Fields are split on runs of whitespace, so the description is rebuilt from field 4
        // onward with single spaces: "a   tall  boy" becomes "a tall boy".
        r.description = fields.mid(4).join(QLatin1Char(' '));
        if (!isKnownResourceType(r.library, r.type)) {
            return lineError(lineNo,
                             QStringLiteral("unknown library or type \"%1 %2\"").arg(r.library, r.type));
        }
        if (!namePattern.match(r.name).hasMatch()) {
            return lineError(lineNo, QStringLiteral("bad resource name \"%1\"").arg(r.name));
        }
        // "-" leaves size as a default QSize, which is invalid, and the check below accepts that
        // only for FILE1 and STRING.
        if (fields[3] != u"-") {
            const auto m = sizePattern.match(fields[3]);
            if (!m.hasMatch() || m.captured(1).toInt() == 0 || m.captured(2).toInt() == 0) {
                return lineError(lineNo, QStringLiteral("bad size \"%1\"").arg(fields[3]));
            }
            r.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        }
        // Pictures, icons and RCDATA must carry a size, and FILE1 and STRING must not. "PNG Boy -"
        // fails with the first message, and "STRING 1001 16x16" fails with the second.
        const bool needsSize = r.type != u"FILE1" && r.type != u"STRING";
        if (needsSize != r.size.isValid()) {
            return lineError(lineNo, needsSize ? QStringLiteral("a picture needs a size")
                                               : QStringLiteral("music and texts take \"-\" as size"));
        }
        // The key includes the library, so the same type and name may appear once in each library.
        // A second "DPStyle PNG Boy" fails on its own line.
        const QString key = r.library + QLatin1Char(' ') + r.resourcePath();
        if (seen.contains(key)) {
            return lineError(lineNo, QStringLiteral("%1 is listed twice").arg(r.resourcePath()));
        }
        seen.insert(key);
        list.append(r);
    }
    return list;
}

Result<QList<StyleResource>> readResourceList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    }
    return parseResourceList(file.readAll());
}
