// The user's parameters, the small local files, photos, pictures and the initials table.
#include "inifile.h"
#include "quorixpub.h"
#include "uAppConst.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uDMPrivate.h"
#include "wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QScopeGuard>
#include <QWidget>

using dmdetail::loadFresh;

// Runs only while cdsParams is inactive, so once a load succeeds later calls do nothing. The
// settings are derived only after a successful load.
void Tdm::LoadParams()
{
    if (cdsParams.isActive())
        return;
    // Silent: the settings keep their values and the next call tries again.
    QList<RemoteArg> args{GetUserCode(), RemoteArg::ref(QVariant())};
    const Result<QVariant> reply = callQuery(remote::QParams, args);
    if (!reply)
        return;
    const std::optional<DataPacket> packet = dmdetail::packetOf(args.last().value);
    // loadFresh returns a Status; a false Status means the packet was refused.
    if (!packet || !loadFresh(cdsParams, *packet))
        return;
    // A parameter missing for both the user and the system user reads as "0" (see ParamValue), so
    // these settings become 0.
    settings.showScore = ParamValue(dpconst::kParamShowScore).toInt();
    settings.groupRule = ParamValue(dpconst::kParamGroupRule).toInt();
    QString speed = ParamValue(dpconst::kParamRangeSpeed);
    // For example, a missing speed reads as "0" and is replaced by kDefaultRangeSpeed. An explicit
    // "3" is kept and becomes 3.
    if (speed.isEmpty() || speed == QLatin1String("0"))
        speed = QString::number(dpconst::kDefaultRangeSpeed);
    settings.rangeSpeed = speed.toInt();
}

// The user's own row is tried first, then the system user's row. If cdsParams is not loaded, or
// neither row exists, the result is "0", never an empty text.
QString Tdm::ParamValue(const QString& paramId)
{
    if (!cdsParams.isActive())
        return QStringLiteral("0");
    const QString fields = QStringLiteral("UserCode;ParamID");
    if (cdsParams.locate(fields, {GetUserCode(), paramId}) ||
        cdsParams.locate(fields, {dpconst::kSystemUser, paramId}))
        return cdsParams.asString(u"ParamValue");
    return QStringLiteral("0");
}

bool Tdm::SaveParam(const QString& paramId, const QString& value)
{
    QList<RemoteArg> args{GetUserCode(), RemoteArg::ref(paramId), RemoteArg::ref(value)};
    // The server is asked first. The local copy changes only after the server reports a positive
    // count.
    const Result<QVariant> reply = callUpdate(remote::UpParams, args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    // A count of zero or less counts as not saved, and no message is shown.
    if (reply->toLongLong() <= 0)
        return false;
    if (cdsParams.isActive()) {
        bool editing = false;
        // Only the user's own row is looked up. When ParamValue had been falling back to the
        // system row, a user row is appended here and takes precedence from then on.
        if (cdsParams.locate(QStringLiteral("UserCode;ParamID"), {GetUserCode(), paramId})) {
            editing = bool(cdsParams.edit());
        } else if (cdsParams.append()) {
            editing = true;
            (void)cdsParams.setValue(u"UserCode", GetUserCode());
            (void)cdsParams.setValue(u"ParamID", paramId);
        }
        if (editing) {
            (void)cdsParams.setValue(u"ParamValue", value);
            (void)cdsParams.post();
        }
        // The server already holds the value, so the local edit is accepted into the data rather
        // than left pending.
        if (cdsParams.changeCount() > 0)
            cdsParams.mergeChangeLog();
    }
    return true;
}

// Writes the last class to the application ini file, then tells the server. The ini value has the
// form year,grade,classCode that LoadClassStudents splits.
Status Tdm::RememberClass(const QString& grade, const QString& classCode, const QString& year)
{
    auto release = qScopeGuard([] { RemoteSysUpClose(); });
    // The local file and the server's note are independent: a read-only application folder
    // does not keep the server from hearing which class was opened.
    Status local;
    Result<IniFile> ini = IniFile::load(GetAppPath() + appconst::kIniFile);
    if (!ini)
        local = Error{ini.error()};
    // Each ini step runs only if every earlier step succeeded, so a failed load skips both writes
    // and the save.
    if (local)
        local = ini->writeString(appconst::kIniSection, appconst::kIniLastClass,
                                 year + QLatin1Char(',') + grade + QLatin1Char(',') + classCode);
    if (local)
        local = ini->writeString(appconst::kIniSection, appconst::kIniLastUser, GetUserID());
    if (local)
        local = ini->save();

    QList<RemoteArg> args{GetSchoolId(), RemoteArg::ref(grade), RemoteArg::ref(classCode),
                          QString(QStringLiteral("UserName=") + GetUserName()), qint64(year.toLongLong())};
    ++m_callCount;
    const Result<QVariant> reply = RemoteSysUp().call(remote::UpClassLogin, args);
    // The server call has already been made even when the local write failed. A local failure is
    // reported first and hides any server error.
    if (!local)
        return local;
    if (!reply)
        return Error{reply.error()};
    return {};
}

QString Tdm::LastClass()
{
    const Result<IniFile> ini = IniFile::load(GetAppPath() + appconst::kIniFile);
    // An ini file that cannot be loaded gives an empty text.
    return ini ? ini->readString(appconst::kIniSection, appconst::kIniLastClass) : QString();
}

QString Tdm::userDataDir() const
{
    // Each user code gets its own folder under the application's user data folder.
    return GetAppPath() + appconst::kUserDataDir + QLatin1Char('/') + GetUserCode();
}

QString Tdm::userConfigPath() const
{
    return userDataDir() + QLatin1Char('/') + appconst::kUserConfigFile;
}

Status Tdm::WriteUserConfig(const QString& key, const QString& value)
{
    // The folder is created before loading so that the ini file can later be saved into it.
    if (!QDir().mkpath(userDataDir()))
        return Error{QStringLiteral("无法创建文件夹 ") + userDataDir()};
    Result<IniFile> ini = IniFile::load(userConfigPath());
    if (!ini)
        return Error{ini.error()};
    if (Status s = ini->writeString(appconst::kUserConfigSection, key, value); !s)
        return s;
    return ini->save();
}

QString Tdm::ReadUserConfig(const QString& key)
{
    // Reading never creates the file or folder; a missing file gives an empty text for every key.
    if (!QFileInfo::exists(userConfigPath()))
        return QString();
    const Result<IniFile> ini = IniFile::load(userConfigPath());
    return ini ? ini->readString(appconst::kUserConfigSection, key) : QString();
}

namespace {

// A photo file name from the server becomes a local file name: it must stay one plain name.
bool isPlainFileName(const QString& name)
{
    // Rejects empty names, "." and "..", both slash kinds and colons. For example, "a.jpg" passes,
    // while "..\\a.jpg" and "C:a.jpg" are refused and never fetched.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

} // namespace

// Photos are cached under the user data folder by school, year, grade and class. Walking
// cdsStudents moves its cursor. The guard releases the query object and hides the waiting notice
// on every exit.
void Tdm::DownloadPhotos(const QString& year, const QString& grade, const QString& classCode)
{
    ShowWaiting(m_owner, dpconst::kWaitPhotos);
    auto finally = qScopeGuard([] {
        RemoteSysQryClose();
        HideWait();
    });
    if (!cdsStudents.isActive())
        return;
    const QString school = GetSchoolId();
    const QString cacheDir = GetAppPath() + appconst::kUserDataDir + QLatin1Char('/') + school +
                             QLatin1Char('/') + year + QLatin1Char('/') + grade + QLatin1Char('/') +
                             classCode + QLatin1Char('/');
    for (cdsStudents.first(); !cdsStudents.eof() && !cdsStudents.isEmpty();) {
        const QString file = cdsStudents.asString(u"imgfile");
        // An existing file counts as cached and is not fetched again.
        if (isPlainFileName(file) && !QFileInfo::exists(cacheDir + file)) {
            QList<RemoteArg> args{RemoteArg::ref(
                QString(QStringLiteral("StudentPics\\") + school + QStringLiteral("\\0\\") + file))};
            ++m_callCount;
            const Result<QVariant> reply = RemoteSysQry().call(remote::SFileToVar, args);
            // A photo that cannot be fetched stays missing; the tile shows the placeholder.
            if (reply && !reply->isNull()) {
                // The call's return value itself holds the file's bytes.
                const QByteArray bytes = reply->toByteArray();
                QString failure;
                // The folder is created only once there is something to write into it.
                if (!QDir().mkpath(cacheDir)) {
                    failure = QStringLiteral("无法创建文件夹 ") + cacheDir;
                } else {
                    // Written whole or not at all: a half-written file would count as cached.
                    if (const Status written = wholefile::write(cacheDir + file, bytes); !written)
                        failure = cacheDir + file + QStringLiteral("：") + written.error();
                }
                if (!failure.isEmpty())
                    showError(dpconst::kPhotoError, failure);
            }
        }
        // If next() leaves the record number unchanged, the walk stops rather than repeating the
        // same row forever.
        const int before = cdsStudents.recNo();
        cdsStudents.next();
        if (cdsStudents.recNo() == before)
            break;
    }
}

QImage Tdm::StudentPhoto(const QString& hint, int tag)
{
    if (!hint.isEmpty()) {
        // The hint is a path relative to the user data folder. For example,
        // "S1\\2021\\03\\05\\a.jpg" becomes <app>/<userdata>/S1/2021/03/05/a.jpg.
        QString relative = hint;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = GetAppPath() + appconst::kUserDataDir + QLatin1Char('/') + relative;
        if (QFileInfo::exists(path)) {
            // The decoder follows the file name's extension, as the cache names the files.
            const QString suffix = QFileInfo(path).suffix().toLower();
            QByteArray format;
            // Any extension other than jpg, jpeg, gif or png is read as bmp.
            if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
                format = "jpeg";
            else if (suffix == QLatin1String("gif"))
                format = "gif";
            else if (suffix == QLatin1String("png"))
                format = "png";
            else
                format = "bmp";
            QImageReader reader(path, format);
            // Content sniffing is off, so a file whose bytes do not match its extension fails to
            // decode and gets the placeholder.
            reader.setDecideFormatFromContent(false);
            const QImage photo = reader.read();
            if (!photo.isNull())
                return photo;
            // An unreadable cache file shows the placeholder rather than an empty tile.
        }
    }
    // Tag 1 picks the Girl image; every other tag picks Boy.
    const Result<QImage> placeholder = StyleImage(tag == 1 ? QStringLiteral("Girl") : QStringLiteral("Boy"));
    // Without a loaded style library the result is a null image, and LoadStudentPhoto then leaves
    // the label unchanged.
    return placeholder ? *placeholder : QImage();
}

void Tdm::LoadStudentPhoto(QLabel* picture)
{
    if (!picture)
        return;
    const QImage image = StudentPhoto(ElementHint(picture), ElementTag(picture));
    if (!image.isNull())
        picture->setPixmap(QPixmap::fromImage(image));
}

namespace {

Result<QImage> readPng(const QString& name)
{
    // Images come from the embedded resource folder :/PNG/ and are decoded as PNG whatever the
    // name's extension.
    QFile resource(QStringLiteral(":/PNG/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("找不到图片资源 ") + name};
    const QImage image = QImage::fromData(resource.readAll(), "PNG");
    if (image.isNull())
        return Error{QStringLiteral("图片资源无法解码 ") + name};
    return image;
}

} // namespace

Result<QImage> Tdm::StyleImage(const QString& name)
{
    // Only the m_style.loaded flag gates access here; readPng itself reads the embedded resources
    // and does not use m_style.
    if (!m_style.loaded)
        return Error{QStringLiteral("样式库未加载：") + m_style.path};
    return readPng(name);
}

Status Tdm::LoadStyleImage(const QString& name, QLabel* picture)
{
    const Result<QImage> image = StyleImage(name);
    if (!image)
        return Error{image.error()};
    if (picture)
        picture->setPixmap(QPixmap::fromImage(*image));
    return {};
}

void Tdm::LoadResImage(const TStyleLibrary& library, const QString& name, QLabel* picture)
{
    // Uses the given library's flag, not m_style. Every failure is silent and leaves the label
    // unchanged.
    if (!library.loaded || !picture)
        return;
    const Result<QImage> image = readPng(name);
    if (image)
        picture->setPixmap(QPixmap::fromImage(*image));
}

QString Tdm::PinyinInitial(const QString& character)
{
    // An empty text is contained in every line; it has no initial.
    if (character.isEmpty())
        return QStringLiteral("?");
    // m_initials holds pairs: an even entry whose first letter is the initial, followed by an odd
    // entry listing characters. For example, with {"Ba", "八巴"}, "巴" returns "B". A trailing
    // unpaired entry is never read.
    for (qsizetype k = 0; 2 * k + 1 < m_initials.size(); ++k) {
        // The first pair whose list contains the text wins, so a character listed in two pairs
        // takes the earlier initial.
        if (m_initials.at(2 * k + 1).contains(character))
            return m_initials.at(2 * k).left(1);
    }
    return QStringLiteral("?");
}

void Tdm::RoundWindow(QWidget* window, int width, int height, int cornerWidth, int cornerHeight)
{
    if (!window)
        return;
    QPainterPath path;
    // Corner sizes are full ellipse sizes, halved into radii. For example, a cornerWidth of 20
    // gives a radius of 10.
    path.addRoundedRect(QRectF(0, 0, width, height), cornerWidth / 2.0, cornerHeight / 2.0);
    // The mask covers the given width and height, not the window's current size, so it stays as
    // drawn when the window resizes. The polygon is rounded to whole pixels.
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
    window->update();
}
