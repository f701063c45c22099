#pragma once

#include "datapacket.h"
#include "remoteconnection.h"
#include "result.h"

#include <QColor>
#include <QString>

class QWidget;

// The account library: sign-in and the signed-in identity, the server and its remote objects, the
// shared message boxes and waiting indicator, fixed colours and the local log. Everything here is
// for the user-interface thread, except WriteLogs, which any thread may call.

// ---- sign-in and identity
// Silent sign-in with the account of the local messaging client. An empty account or "0" gives
// false at once; otherwise the remembered server decides.
bool QuorixLogin(const QString& trunk, const QString& account, const QString& appId, int flag);
// The modal sign-in dialog. Whether it signed someone in is told by IsLogined().
void QuorixLoginShow(QWidget* owner);
bool IsLogined();
// Ends the server session and forgets the user. Does nothing when nobody is signed in.
void SetUserLogout();
QString GetUserCode();
QString GetUserID();
QString GetUserName();
int GetUserType();
QString GetSchoolId();
QString GetSchoolName();

// ---- application identity and this machine
// Stored before sign-in. GetAppPath() ends in "/"; before SetAppPath it is the executable's folder.
void SetAppPath(const QString& path);
QString GetAppPath();
void SetAppName(const QString& name);
QString GetAppName();
QString GetLocalComputer();
// Number of running processes of that executable, with or without ".exe".
int FindTask(const QString& executable);

// ---- server and remote objects
// The address and port signed in to (before sign-in: the remembered ones).
QString GetServerIP();
int GetServerPort();
// The signed-in session's token (empty when nobody is signed in), for the client's own socket
// connections to the application server, which must carry it like the library's objects do.
QString GetSessionToken();
void RDMCreate(QWidget* owner);
void RDMDestory();
// Each call hands out a fresh remote object bound to the signed-in server and session, held by
// the library until the matching ...Close (or the next fetch of the same object). Fetch it right
// before a call and close it in a finally step.
RemoteConnection& RemoteStudentQry();
RemoteConnection& RemoteSysQry();
RemoteConnection& RemoteSysUp();
void RemoteStudentQryClose();
void RemoteSysQryClose();
void RemoteSysUpClose();
// Grade names (skeyid, sValue) and class names (ClassCode, ClassName) of the user's school.
Result<DataPacket> GetGradeNames();
Result<DataPacket> GetClassNames();

// ---- boxes and the waiting indicator (modal, in the client's look)
// A question with "确定" and "取消": returns confirmResult when confirmed, cancelResult otherwise.
int QuorixMsgBox(const QString& text, int confirmResult, int cancelResult, QWidget* owner);
void QuorixMsgBoxError(const QString& text, QWidget* owner);
void QuorixMsgBoxHint(const QString& text, QWidget* owner);
// Pairs may nest; the indicator stays up until the outermost pair closes.
void ShowWaiting(QWidget* owner, const QString& text);
void HideWait();

// ---- colours and log
QColor GetContentColor();
QColor GetMenuSelectColor();
QColor GetTitleBackColor();
// One timestamped line in the library's local log (Log/QuorixPub.log in the application folder).
void WriteLogs(const QString& text);
// Path of the current log file.
QString GetLogFilePath();

// Makes the Chinese font names the client uses ("宋体", ...) resolve to installed CJK fonts.
void QuorixInstallFonts();
