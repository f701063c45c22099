/*
 * Turns a release file list into indented JSON and parses it back, checking every field as it
 * goes, together with the path-part and version rules that parsing uses. fromJson checks the
 * format number, the application code and the minimum version, then passes each "files" element
 * and the optional "carrier" through entryFromJson. entryFromJson applies the folder and name
 * checks only when asked, but always checks name, extension, size and hash. Duplicates are caught
 * by calling find over the entries accepted so far, so the first of two equal entries is kept and
 * the second is an error.
 */
#include "releasemanifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QJsonObject entryToJson(const ReleaseEntry& e)
{
    // The size goes out as a double, which holds every whole number up to the 2147483647 limit
    // that parsing accepts without loss.
    return QJsonObject{{QStringLiteral("dest"), e.dest},
                       {QStringLiteral("name"), e.name},
                       {QStringLiteral("ext"), e.ext},
                       {QStringLiteral("size"), double(e.size)},
                       {QStringLiteral("sha256"), QString::fromLatin1(e.sha256)}};
}

Result<ReleaseEntry> entryFromJson(const QJsonValue& v, const QString& where, bool checkPaths)
{
    if (!v.isObject())
        return Error{where + QStringLiteral(": object expected")};
    const QJsonObject o = v.toObject();
    ReleaseEntry e;
    e.dest = o.value(QStringLiteral("dest")).toString();
    e.name = o.value(QStringLiteral("name")).toString();
    e.ext = o.value(QStringLiteral("ext")).toString();
    // -1 is the default for a missing or non-numeric "size", so such a value fails the range test
    // below.
    const double size = o.value(QStringLiteral("size")).toDouble(-1);
    e.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
    // Both path checks always run, but their result counts only when checkPaths is set; otherwise
    // it is dropped.
    if (Status s = releasepaths::checkFolder(e.dest, where + QStringLiteral(" folder")); checkPaths && !s)
        return Error{s.error()};
    if (Status s = releasepaths::checkPart(e.fileName(), where + QStringLiteral(" name")); checkPaths && !s)
        return Error{s.error()};
    if (e.name.isEmpty() || e.ext.isEmpty() || e.ext.contains(u'.'))
        return Error{where + QStringLiteral(": a name and an extension are needed")};
    // Sizes travel as 32-bit signed integers in the chunk exchange.
    if (size < 0 || size > 2147483647.0 || size != double(qint64(size)))
        return Error{where + QStringLiteral(": invalid size")};
    // The test above also refused fractions (12.5 truncates to 12, and 12.0 differs from 12.5), so
    // this conversion loses nothing.
    e.size = qint64(size);
    // Only 64 lower-case hex digits pass; an upper-case hash is refused rather than lowered.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(QString::fromLatin1(e.sha256)).hasMatch())
        return Error{where + QStringLiteral(": invalid SHA-256")};
    return e;
}

} // namespace

QString ReleaseEntry::localPath() const
{
    // Backslashes in dest become "/": dest "bin\plugins" with name "a" and ext "dll" gives
    // "bin/plugins/a.dll"; an empty dest gives "a.dll".
    return dest.isEmpty() ? fileName() : QString(dest).replace(u'\\', u'/') + u'/' + fileName();
}

QByteArray ReleaseManifest::toJson() const
{
    QJsonArray list;
    for (const ReleaseEntry& e : files)
        list.append(entryToJson(e));
    QJsonObject o{{QStringLiteral("format"), Format},   {QStringLiteral("app"), app},
                  {QStringLiteral("verMain"), verMain}, {QStringLiteral("verName"), verName},
                  {QStringLiteral("verMin"), verMin},   {QStringLiteral("memo"), memo},
                  {QStringLiteral("files"), list}};
    if (carrier)
        o.insert(QStringLiteral("carrier"), entryToJson(*carrier));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

Result<ReleaseManifest> ReleaseManifest::fromJson(const QByteArray& json, bool checkPaths)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // A parse error leaves a null document, so pe's message is shown; valid JSON that is not an
    // object also lands here, with pe reporting no error.
    if (!doc.isObject())
        return Error{QStringLiteral("file list is not valid: %1").arg(pe.errorString())};
    const QJsonObject o = doc.object();
    // toInt reads a missing or non-integer "format" as 0, which never equals Format.
    if (o.value(QStringLiteral("format")).toInt() != Format)
        return Error{QStringLiteral("file list has an unknown format")};
    ReleaseManifest m;
    m.app = o.value(QStringLiteral("app")).toString();
    m.verMain = o.value(QStringLiteral("verMain")).toString();
    m.verName = o.value(QStringLiteral("verName")).toString();
    m.verMin = o.value(QStringLiteral("verMin")).toString();
    m.memo = o.value(QStringLiteral("memo")).toString();
    // The application code is checked whatever checkPaths says.
    if (Status s = releasepaths::checkPart(m.app, QStringLiteral("application code")); !s)
        return Error{s.error()};
    if (!versions::isValid(m.verMin))
        return Error{QStringLiteral("file list: invalid version \"%1\"").arg(m.verMin)};
    const QJsonArray list = o.value(QStringLiteral("files")).toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto e = entryFromJson(list.at(i), QStringLiteral("file %1").arg(i + 1), checkPaths);
        if (!e)
            return Error{e.error()};
        // Folder and file name compare without case, so "A.DLL" after "a.dll" in the same folder
        // is refused.
        if (m.find(e->dest, e->fileName()))
            return Error{QStringLiteral("file %1: listed twice").arg(i + 1)};
        m.files.append(*e);
    }
    if (o.contains(QStringLiteral("carrier"))) {
        auto e =
            entryFromJson(o.value(QStringLiteral("carrier")), QStringLiteral("version library"), checkPaths);
        if (!e)
            return Error{e.error()};
        m.carrier = *e;
    }
    return m;
}

const ReleaseEntry* ReleaseManifest::find(const QString& dest, const QString& fileName) const
{
    for (const ReleaseEntry& e : files) {
        if (e.dest.compare(dest, Qt::CaseInsensitive) == 0 &&
            e.fileName().compare(fileName, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

namespace releasepaths {

Status checkPart(const QString& part, const QString& what)
{
    if (part.isEmpty())
        return Error{QStringLiteral("%1 is empty").arg(what)};
    // "..." passes this test but is refused by the trailing-dot test below.
    if (part == u"." || part == u"..")
        return Error{QStringLiteral("%1 \"%2\" leaves its folder").arg(what, part)};
    for (const QChar c : part) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return Error{QStringLiteral("%1 holds a control character").arg(what)};
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            return Error{QStringLiteral("%1 \"%2\" holds the character %3").arg(what, part, c)};
    }
    // Windows drops trailing dots and blanks, so "x. " would name "x".
    if (part.endsWith(u'.') || part.endsWith(u' '))
        return Error{QStringLiteral("%1 \"%2\" ends with a dot or a blank").arg(what, part)};
    return {};
}

Status checkFolder(const QString& folder, const QString& what)
{
    if (folder.isEmpty())
        return {};
    // Only "\" splits; a leading, trailing or doubled one yields an empty part, which checkPart
    // refuses, so "\abs" and "a\\b" fail, and a "/" is refused inside its part.
    for (const QString& part : folder.split(u'\\')) {
        if (Status s = checkPart(part, what); !s)
            return s;
    }
    return {};
}

} // namespace releasepaths

namespace versions {

bool isValid(const QString& version)
{
    // One to eight groups of one to nine digits, so each group fits easily in the qint64 that
    // compare reads it into.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,7}$"));
    return re.match(version).hasMatch();
}

int compare(const QString& a, const QString& b)
{
    const QStringList pa = a.split(u'.');
    const QStringList pb = b.split(u'.');
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa.at(i).toLongLong() : 0;
        const qint64 y = i < pb.size() ? pb.at(i).toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isNewer(const QString& offered, const QString& installed)
{
    // An invalid offer is never newer; any invalid installed value, "" included, is below every
    // valid offer.
    if (!isValid(offered))
        return false;
    return !isValid(installed) || compare(offered, installed) > 0;
}

} // namespace versions
