#pragma once

#include "accountsession.h"
#include "framelessdialog.h"

#include <QFutureWatcher>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pubui {

// The sign-in dialog: server address and port, user name, password. A refused or failed sign-in
// is explained in the dialog, which stays open for another try; a successful one accepts it.
// When the server it starts with serves the demo school, it fills in the demo teacher.
class LoginDialog : public FramelessDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* owner);

    QString message() const;
    bool messageIsError() const { return m_messageIsError; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attemptSignIn();
    void setBusy(bool busy);
    void showMessage(const QString& text, bool error);
    void askForDemoHint();
    void applyDemoHint(const DemoHint& hint);

    QLineEdit* m_server;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_message;
    QPushButton* m_login;
    QPushButton* m_cancel;
    bool m_messageIsError = false;
    bool m_edited = false;
    bool m_hintAsked = false;
    QFutureWatcher<Result<std::optional<DemoHint>>> m_hintWatcher;
};

} // namespace pubui
