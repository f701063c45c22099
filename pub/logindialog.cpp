/*
 * Builds the sign-in dialog on the frameless frame: server, port, user and password fields, a
 * message line, and sign-in and cancel buttons in the bottom bar. The fields start from the
 * session's remembered sign-in. On first show, a background query may return a demo account, which
 * fills the fields only while the user has neither typed nor tried to sign in. Signing in checks
 * the fields and then calls the session synchronously with the dialog disabled. Success accepts
 * the dialog; otherwise the error is shown and focus goes to the field most likely at fault.
 */
#include "logindialog.h"

#include "pubstyle.h"
#include "quorixpubtesting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace pubui {

namespace {

// Time limit handed to the demo-hint query.
constexpr int kDemoHintTimeoutMs = 1500;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pubstyle::kMutedTextColor);
    label->setPalette(pal);
    return label;
}

// Line edit with the shared style and a 34 px minimum height; the name becomes its object name.
QLineEdit* edit(const char* name, const QString& placeholder, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setPlaceholderText(placeholder);
    e->setStyleSheet(pubstyle::lineEditStyle());
    e->setMinimumHeight(34);
    return e;
}

QString colorName(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

// The fields and the message are parented to the body; the two buttons are parented to the dialog
// and move into the bar when they are added further down.
LoginDialog::LoginDialog(QWidget* owner)
    : FramelessDialog(owner, QStringLiteral("用户登录"))
    , m_server(edit("edtServer", QStringLiteral("服务器地址"), body()))
    , m_port(edit("edtPort", QStringLiteral("端口"), body()))
    , m_user(edit("edtUser", QStringLiteral("请输入用户名"), body()))
    , m_password(edit("edtPassword", QStringLiteral("请输入密码"), body()))
    , m_message(new QLabel(body()))
    , m_login(new QPushButton(QStringLiteral("登录"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("frmLogin"));
    setFixedWidth(440);

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(32, 22, 32, 14);
    column->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("教师登录"), body());
    heading->setObjectName(QStringLiteral("labHeading"));
    heading->setFont(pubstyle::uiFont(20, true));
    QPalette headingPal = heading->palette();
    headingPal.setColor(QPalette::WindowText, pubstyle::kTitleColor);
    heading->setPalette(headingPal);
    column->addWidget(heading);
    auto* subtitle = fieldLabel(QStringLiteral("请输入您的帐号和密码登录课堂评价系统"), body());
    subtitle->setFont(pubstyle::uiFont(13));
    column->addSpacing(4);
    column->addWidget(subtitle);
    column->addSpacing(18);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->setColumnMinimumWidth(0, 48);
    grid->addWidget(fieldLabel(QStringLiteral("服务器"), body()), 0, 0);
    auto* serverRow = new QHBoxLayout;
    serverRow->setSpacing(8);
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(fieldLabel(QStringLiteral("端口"), body()));
    // The validator limits typed port text to whole numbers from 1 to 65535. attemptSignIn checks
    // again, because the text can still be empty or set by code.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_port->setFixedWidth(76);
    serverRow->addWidget(m_port);
    grid->addLayout(serverRow, 0, 1);
    grid->addWidget(fieldLabel(QStringLiteral("用户名"), body()), 1, 0);
    grid->addWidget(m_user, 1, 1);
    grid->addWidget(fieldLabel(QStringLiteral("密码"), body()), 2, 0);
    m_password->setEchoMode(QLineEdit::Password);
    // The CJK faces draw the mask character full-width; a Latin face first keeps it small.
    QFont maskFont = m_password->font();
    maskFont.setFamilies(QStringList{QStringLiteral("DejaVu Sans")} + maskFont.families());
    m_password->setFont(maskFont);
    grid->addWidget(m_password, 2, 1);
    column->addLayout(grid);

    column->addSpacing(10);
    m_message->setObjectName(QStringLiteral("labMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFont(pubstyle::uiFont(13));
    m_message->setContentsMargins(60, 0, 0, 0);
    // Room for two lines, so that a typical message does not make the dialog jump.
    m_message->setMinimumHeight(2 * QFontMetrics(m_message->font()).lineSpacing() + 4);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_message);

    QHBoxLayout* bar = buttonBar();
    m_login->setObjectName(QStringLiteral("btnLogin"));
    m_login->setStyleSheet(pubstyle::primaryButtonStyle());
    m_login->setCursor(Qt::PointingHandCursor);
    // As the default button, sign-in is pressed by Enter in any field; cancel is kept from
    // becoming the default.
    m_login->setDefault(true);
    m_login->setMinimumWidth(96);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setStyleSheet(pubstyle::secondaryButtonStyle());
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setAutoDefault(false);
    m_cancel->setMinimumWidth(96);
    bar->addWidget(m_login);
    bar->addWidget(m_cancel);

    setTabOrder(m_server, m_port);
    setTabOrder(m_port, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_login);
    setTabOrder(m_login, m_cancel);

    const RememberedSignIn last = AccountSession::instance().remembered();
    m_server->setText(last.server);
    m_port->setText(QString::number(last.port));
    m_user->setText(last.user);

    // textEdited fires for typing only, not for setText, so neither the remembered values nor a
    // demo hint count as edits.
    for (QLineEdit* e : {m_server, m_port, m_user, m_password})
        connect(e, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(m_login, &QPushButton::clicked, this, &LoginDialog::attemptSignIn);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_hintWatcher, &QFutureWatcherBase::finished, this, [this] {
        const auto result = m_hintWatcher.result();
        // A failed query, or a result with no hint, leaves the fields as they are.
        if (result.ok() && result.value().has_value())
            applyDemoHint(*result.value());
    });
}

QString LoginDialog::message() const
{
    return m_message->text();
}

void LoginDialog::showEvent(QShowEvent* event)
{
    FramelessDialog::showEvent(event);
    // Base showEvent runs first, which sizes and places the dialog on first show. Focus then goes
    // to the first field still to fill.
    if (m_user->text().isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
    quorixpub::testing::detail::noteShown(quorixpub::testing::DialogKind::SignIn, m_user->text());
    askForDemoHint();
}

void LoginDialog::askForDemoHint()
{
    // Asked once per dialog, with the server and port present at the first show; an empty host or
    // a port that reads as 0 skips the query.
    if (m_hintAsked)
        return;
    m_hintAsked = true;
    const QString host = m_server->text().trimmed();
    const quint16 port = quint16(m_port->text().toUInt());
    if (host.isEmpty() || port == 0)
        return;
    // Asked off the user-interface thread: the dialog is usable at once, and a server that does
    // not answer only means that nothing is filled in.
    auto promise = std::make_shared<QPromise<Result<std::optional<DemoHint>>>>();
    m_hintWatcher.setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, host, port] {
        promise->addResult(AccountSession::queryDemoHint(host, port, kDemoHintTimeoutMs));
        promise->finish();
    });
}

void LoginDialog::applyDemoHint(const DemoHint& hint)
{
    // No fill once the user has typed or pressed sign-in, and none while a sign-in runs, since
    // setBusy disables the login button.
    if (m_edited || !m_login->isEnabled())
        return;
    const QString user = m_user->text().trimmed();
    if (!user.isEmpty() && user != hint.user)
        return; // someone else signed in here last time: leave the fields to them
    m_server->setText(hint.server);
    m_port->setText(QString::number(hint.port));
    m_user->setText(hint.user);
    m_password->setText(hint.password);
    showMessage(QStringLiteral("这是演示学校的服务器，已为您填好演示教师的帐号和密码，请按“登录”。"), false);
    m_login->setFocus();
}

void LoginDialog::setBusy(bool busy)
{
    // All fields, both buttons and the title cross are disabled during the blocking sign-in, so
    // the dialog can be neither edited nor closed meanwhile.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_server, m_port, m_user, m_password, m_login, m_cancel})
        w->setEnabled(!busy);
    titleStrip()->closeButton()->setEnabled(!busy);
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void LoginDialog::showMessage(const QString& text, bool error)
{
    m_messageIsError = error;
    // The colour comes from a style sheet: the error colour for errors, the title colour for
    // progress and hints.
    m_message->setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                                 .arg(colorName(error ? pubstyle::kErrorColor : pubstyle::kTitleColor)));
    m_message->setText(text);
    if (error)
        quorixpub::testing::detail::noteShown(quorixpub::testing::DialogKind::SignInMessage, text);
    // Grow when a long message needs more than the room kept for it; never cut it off.
    const int before = height();
    // adjustSize may shrink as well as grow; roundWindow runs again only when the height actually
    // changed.
    adjustSize();
    if (height() != before)
        pubstyle::roundWindow(this);
}

void LoginDialog::attemptSignIn()
{
    m_edited = true; // from now on the fields are the user's: a late demo hint changes nothing
    const QString host = m_server->text().trimmed();
    bool portOk = false;
    const uint port = m_port->text().trimmed().toUInt(&portOk);
    const QString user = m_user->text().trimmed();
    // refuse returns void, so return refuse(...) reports and leaves in one step; it selects the
    // field's text for retyping and calls the testing hook.
    const auto refuse = [this](const QString& text, QLineEdit* field) {
        showMessage(text, true);
        field->setFocus();
        field->selectAll();
        quorixpub::testing::detail::afterRefusedSignIn(this);
    };
    // Fields are checked in order and the first problem wins; an empty password is passed on as it
    // is.
    if (host.isEmpty())
        return refuse(QStringLiteral("请输入服务器地址。"), m_server);
    if (!portOk || port < 1 || port > 65535)
        return refuse(QStringLiteral("请输入正确的端口号（1 到 65535）。"), m_port);
    if (user.isEmpty())
        return refuse(QStringLiteral("请输入用户名。"), m_user);

    setBusy(true);
    showMessage(QStringLiteral("正在登录，请稍候......"), false);
    m_message->repaint(); // the sign-in blocks this thread; show the text first
    // Blocking call on this thread; the dialog is re-enabled before the result is handled either
    // way.
    const Status status = AccountSession::instance().signIn(host, quint16(port), user, m_password->text());
    setBusy(false);
    if (status) {
        accept();
        return;
    }
    // An unreachable server is recognised by comparing the error text with the session's message
    // for this host and port. That case focuses the server field, and any other failure focuses
    // the password.
    const bool unreachable = status.error() == AccountSession::unreachableMessage(host, quint16(port));
    refuse(status.error(), unreachable ? m_server : m_password);
}

} // namespace pubui
