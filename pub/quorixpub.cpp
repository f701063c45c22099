/*
 * Implements the library's flat API as thin forwards. Identity and sign-in calls go to the
 * AccountSession singleton, remote objects are fetched and released by name through it, boxes and
 * the waiting indicator go to the pubui widgets, and colours come from pubstyle. The only state
 * kept here is the application path and name, guarded by one mutex, and a weak pointer to the
 * owner handed to RDMCreate. GetGradeNames and GetClassNames share one helper that fetches the
 * system query object, calls it and releases it on every return.
 */
#include "quorixpub.h"

#include "accountsession.h"
#include "locallog.h"
#include "logindialog.h"
#include "messagebox.h"
#include "processlist.h"
#include "pubstyle.h"
#include "quorixpubtesting.h"
#include "waitindicator.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>

namespace {

// Computed once at static initialisation; each fetch and its matching Close use the same string,
// so a Close releases exactly what its fetch handed out.
const QString kStudentQry = remote::objectName(remote::object::StudentQry);
const QString kSysQry = remote::objectName(remote::object::SysQry);
const QString kSysUp = remote::objectName(remote::object::SysUp);

struct AppIdentity
{
    QMutex mutex; // the log path is read from any thread
    QString path;
    QString name;
};

AppIdentity& app()
{
    // A function-local static, built on first use; C++ makes that first construction safe even if
    // two threads reach it together.
    static AppIdentity identity;
    return identity;
}

QPointer<QWidget>& rdmOwner()
{
    // A QPointer turns null when its widget is destroyed, so the stored owner never dangles after
    // that window closes.
    static QPointer<QWidget> owner;
    return owner;
}

AccountSession& session()
{
    return AccountSession::instance();
}

Result<DataPacket> namesPacket(const RemoteMethod& method)
{
    RemoteConnection& sysQry = RemoteSysQry();
    // The guard releases the system query object on every exit, including the error return, as the
    // fetch-then-close rule of the remote objects requires.
    auto closer = qScopeGuard([] { RemoteSysQryClose(); });
    // The school code goes first; the second argument is a reference slot read back after the call
    // as an out value.
    QList<RemoteArg> args{GetSchoolId(), RemoteArg::ref(QVariant())};
    Result<QVariant> reply = sysQry.call(method, args);
    if (!reply)
        return Error{reply.error()};
    // The out argument wins; failing that the return value is used, and a reply carrying neither
    // packet type gives an empty DataPacket as a success rather than an error.
    const QVariant& packet = args.at(1).value;
    if (packet.metaType() == QMetaType::fromType<DataPacket>())
        return packet.value<DataPacket>();
    if (reply->metaType() == QMetaType::fromType<DataPacket>())
        return reply->value<DataPacket>();
    return DataPacket{};
}

} // namespace

bool QuorixLogin(const QString& trunk, const QString& account, const QString& appId, int flag)
{
    if (account.isEmpty() || account == QLatin1String("0"))
        return false;
    const Status status = session().signInSilently(trunk, account, appId, flag);
    // Only the log keeps the reason; the caller learns just true or false.
    if (!status)
        WriteLogs(QStringLiteral("自动登录失败：") + status.error());
    return status.ok();
}

void QuorixLoginShow(QWidget* owner)
{
    // The dialog lives on the stack and execModal blocks until it closes; whether anyone signed in
    // is then read from the session.
    pubui::LoginDialog dialog(owner);
    dialog.execModal();
}

bool IsLogined()
{
    return session().isSignedIn();
}

void SetUserLogout()
{
    session().signOut();
}

QString GetUserCode()
{
    return session().identity().userCode;
}

QString GetUserID()
{
    return session().identity().userId;
}

QString GetUserName()
{
    return session().identity().userName;
}

int GetUserType()
{
    return session().identity().userType;
}

QString GetSchoolId()
{
    return session().identity().schoolCode;
}

QString GetSchoolName()
{
    return session().identity().schoolName;
}

void SetAppPath(const QString& path)
{
    // For example "C:\App" becomes "C:/App/". An empty path stays empty, so GetAppPath falls back
    // to the executable's folder.
    QString p = QDir::fromNativeSeparators(path);
    if (!p.isEmpty() && !p.endsWith(u'/'))
        p += u'/';
    QMutexLocker lock(&app().mutex);
    app().path = p;
}

QString GetAppPath()
{
    {
        // The lock is scoped to this block, so it is released before the fallback, which reads no
        // shared state.
        QMutexLocker lock(&app().mutex);
        if (!app().path.isEmpty())
            return app().path;
    }
    // applicationDirPath needs a QCoreApplication; without one the working directory stands in.
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

void SetAppName(const QString& name)
{
    QMutexLocker lock(&app().mutex);
    app().name = name;
}

QString GetAppName()
{
    QMutexLocker lock(&app().mutex);
    return app().name;
}

QString GetLocalComputer()
{
    return QHostInfo::localHostName();
}

int FindTask(const QString& executable)
{
    return processlist::countByName(executable);
}

QString GetServerIP()
{
    return session().serverHost();
}

int GetServerPort()
{
    return session().serverPort();
}

QString GetSessionToken()
{
    return session().identity().session;
}

void RDMCreate(QWidget* owner)
{
    rdmOwner() = owner;
}

void RDMDestory()
{
    // Remote objects are released before the owner is forgotten.
    session().releaseAll();
    rdmOwner().clear();
}

RemoteConnection& RemoteStudentQry()
{
    return session().fetch(kStudentQry);
}

RemoteConnection& RemoteSysQry()
{
    return session().fetch(kSysQry);
}

RemoteConnection& RemoteSysUp()
{
    return session().fetch(kSysUp);
}

void RemoteStudentQryClose()
{
    session().release(kStudentQry);
}

void RemoteSysQryClose()
{
    session().release(kSysQry);
}

void RemoteSysUpClose()
{
    session().release(kSysUp);
}

Result<DataPacket> GetGradeNames()
{
    return namesPacket(remote::GetGradeNames);
}

Result<DataPacket> GetClassNames()
{
    return namesPacket(remote::GetClassNames);
}

int QuorixMsgBox(const QString& text, int confirmResult, int cancelResult, QWidget* owner)
{
    // The text is recorded before the box is built, so a test's record holds it even when the
    // window is answered at once.
    quorixpub::testing::detail::noteShown(quorixpub::testing::DialogKind::Question, text);
    pubui::MessageBox box(pubui::MessageBox::Kind::Question, text, owner);
    // Only a result of 1 counts as confirmed; any other result, including closing by the title
    // mark, gives cancelResult. QuorixMsgBox(text, 6, 7, w) returns 6 on "确定" and 7 otherwise.
    return box.execModal() == 1 ? confirmResult : cancelResult;
}

void QuorixMsgBoxError(const QString& text, QWidget* owner)
{
    quorixpub::testing::detail::noteShown(quorixpub::testing::DialogKind::Error, text);
    pubui::MessageBox box(pubui::MessageBox::Kind::Error, text, owner);
    box.execModal();
}

void QuorixMsgBoxHint(const QString& text, QWidget* owner)
{
    quorixpub::testing::detail::noteShown(quorixpub::testing::DialogKind::Hint, text);
    pubui::MessageBox box(pubui::MessageBox::Kind::Hint, text, owner);
    box.execModal();
}

void ShowWaiting(QWidget* owner, const QString& text)
{
    pubui::WaitingStack::instance().push(owner, text);
}

void HideWait()
{
    pubui::WaitingStack::instance().pop();
}

QColor GetContentColor()
{
    return pubstyle::kContentColor;
}

QColor GetMenuSelectColor()
{
    return pubstyle::kSelectionColor;
}

QColor GetTitleBackColor()
{
    return pubstyle::kTitleColor;
}

void WriteLogs(const QString& text)
{
    // A LocalLog is built for each line under the current GetAppPath, so a later SetAppPath moves
    // where lines go; GetAppPath's mutex is what lets any thread call this.
    LocalLog(GetAppPath() + QStringLiteral("Log")).write(text);
}

QString GetLogFilePath()
{
    // Same folder as WriteLogs, so this names the file those lines go to.
    return LocalLog(GetAppPath() + QStringLiteral("Log")).filePath();
}

void QuorixInstallFonts()
{
    pubstyle::installFontSubstitutions();
}
