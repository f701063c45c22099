#pragma once

#include <QList>
#include <QString>

#include <functional>

class QDialog;

// Lets automated tests answer the library's modal windows (the three boxes and the sign-in
// dialog) without a person. The windows are the real ones; an answer drives their widgets as a
// user would. With nothing queued and no Scope alive the library behaves as for a user.
namespace quorixpub::testing {

enum class DialogKind
{
    Question,      // QuorixMsgBox
    Error,         // QuorixMsgBoxError
    Hint,          // QuorixMsgBoxHint
    SignIn,        // the sign-in dialog opened; text: the user name it shows
    SignInMessage, // the sign-in dialog showed a message (a refusal, an unreachable server, ...)
};

struct ShownDialog
{
    DialogKind kind;
    QString text;
};

// Runs once the next modal window of the library is on screen (for the sign-in dialog: also
// after each refused attempt, while it stays open).
using Answer = std::function<void(QDialog* dialog)>;

// While a Scope lives, a modal window that finds no queued answer is cancelled at once (and
// counted as unanswered) instead of waiting for a person. The queue and the record are cleared
// when the Scope starts and ends.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

void queueAnswer(Answer answer);
int pendingAnswers();
// What the library showed since the last call, in order.
QList<ShownDialog> takeShown();
int unansweredCount();

// Ready-made answers.
Answer pressConfirm(); // "确定" of a box
Answer pressCancel();  // "取消" of a question or the sign-in dialog
Answer pressClose();   // the close mark of the title strip
// Types into the sign-in dialog (a port of 0 leaves the port as shown) and presses "登录".
Answer signIn(const QString& server, int port, const QString& user, const QString& password);
// Presses "登录" with whatever the sign-in dialog shows.
Answer pressSignIn();

namespace detail {
void beforeModal(QDialog* dialog);
void afterRefusedSignIn(QDialog* dialog);
void noteShown(DialogKind kind, const QString& text);
} // namespace detail

} // namespace quorixpub::testing
