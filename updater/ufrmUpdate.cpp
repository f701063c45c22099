/*
 * Runs the update window: a frameless, draggable window with three stacked pages, where page 0
 * shows loading and then the progress of a run, page 1 the newer versions and page 2 the outcome.
 * The constructor settles an interrupted install, then loads the settings and the skin. The first
 * show schedules formActivate, which checks for new versions and either lists them or, in down
 * mode, starts the update at once. btnUpdateClick runs an UpdateRun on a worker thread inside a
 * nested event loop, with its reports queued back to this window. endRun then either shows a
 * failure or calls quitAndRestart, which restarts the application and emits finished.
 */
#include "ufrmUpdate.h"

#include "installjournal.h"
#include "releasetrust.h"
#include "updatelog.h"
#include "updaterun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

namespace {

constexpr int WindowWidth = 494;
constexpr int WindowHeight = 444;
constexpr int TitleHeight = 49;
const QColor moneyGreen(192, 220, 192);

QFont uiFont(int pixelSize, bool bold = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Source Han Sans SC"),
                   QStringLiteral("Droid Sans Fallback")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry, int pixelSize = 14)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setFont(uiFont(pixelSize));
    return l;
}

QProgressBar* progressBar(QWidget* parent, const char* name, QRect geometry)
{
    auto* p = new QProgressBar(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(geometry);
    p->setTextVisible(true);
    p->setFormat(QStringLiteral("%p%"));
    p->setAlignment(Qt::AlignCenter);
    p->setFont(uiFont(12));
    p->hide();
    return p;
}

} // namespace

bool TfrmUpdate::isDownArgument(const QStringList& arguments)
{
    // Only the first argument counts, compared without regard to case, so "/down" and "/Down" both
    // select down mode.
    return !arguments.isEmpty() && arguments.first().toUpper() == u"/DOWN";
}

TfrmUpdate::TfrmUpdate(const QString& appDir, bool downMode, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_settings(appDir)
    , m_check(m_settings)
    , m_downMode(downMode)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("升级Lumova"));
    setFixedSize(WindowWidth, WindowHeight);
    buildUi();
    cxPageControl1->setCurrentIndex(0);

    // What a killed run left half done is settled before anything else looks at the files.
    QString recoverError;
    const auto recovery = InstallJournal(m_settings.appDir()).recover(&recoverError);
    // Only RolledBack and Failed are logged; any other outcome of recover writes nothing.
    if (recovery == InstallJournal::Recovery::RolledBack)
        UpdateLog(m_settings.appDir()).write(QStringLiteral("  →上次升级未完成，已恢复原有文件"));
    else if (recovery == InstallJournal::Recovery::Failed)
        UpdateLog(m_settings.appDir())
            .write(QStringLiteral("  →上次升级未完成，恢复原有文件失败：") + recoverError);

    m_settings.setAppName(QString());
    m_settings.loadExeConfig();
    m_installed = m_settings.installedVersion();
    labVersion->setText(m_installed);
    m_settings.loadServerSettings();
    QCoreApplication::processEvents();
    applySkin();

    // Centres the window on the primary screen's available area; with no screen the window stays
    // where it was placed.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmUpdate::~TfrmUpdate()
{
    if (m_run)
        m_run->cancel();
}

void TfrmUpdate::buildUi()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setGeometry(0, 0, WindowWidth, TitleHeight);
    // The filter turns presses and moves on the title bar into window dragging, since the
    // frameless window has no system title bar.
    pnlTitle->installEventFilter(this);

    ImageLogo = new QLabel(pnlTitle);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setGeometry(12, 8, 32, 32);
    ImageLogo->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the logo and the title text, so a drag that starts on them still
    // reaches pnlTitle's filter.
    ImageLogo->setAttribute(Qt::WA_TransparentForMouseEvents);

    RzLabel2 = label(pnlTitle, "RzLabel2", QStringLiteral("升级程序"), QRect(52, 6, 220, 36), 24);
    RzLabel2->setAttribute(Qt::WA_TransparentForMouseEvents);

    btnUpBack = new QPushButton(QStringLiteral("-"), pnlTitle);
    btnUpBack->setObjectName(QStringLiteral("btnUpBack"));
    btnUpBack->setToolTip(QStringLiteral("后台升级"));
    btnUpBack->setGeometry(WindowWidth - 72, 12, 26, 24);
    btnUpBack->setFont(uiFont(16, true));
    btnUpBack->hide();
    connect(btnUpBack, &QPushButton::clicked, this, &TfrmUpdate::btnUpBackClick);

    BmpBtnClose = new QPushButton(QStringLiteral("×"), pnlTitle);
    BmpBtnClose->setObjectName(QStringLiteral("BmpBtnClose"));
    BmpBtnClose->setToolTip(QStringLiteral("退出升级程序"));
    BmpBtnClose->setGeometry(WindowWidth - 40, 12, 26, 24);
    BmpBtnClose->setFont(uiFont(18));
    connect(BmpBtnClose, &QPushButton::clicked, this, [this] {
        // During a run closeEvent defers the close; m_cancelled makes the later endRun skip the
        // failure page and restart the application.
        m_cancelled = true;
        if (m_run)
            m_run->cancel();
        close();
    });

    cxPageControl1 = new QStackedWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setGeometry(1, TitleHeight, WindowWidth - 2, WindowHeight - TitleHeight - 1);
    const int w = WindowWidth - 2;

    // Page 0: fetching the version list, later the progress of a run.
    auto* page0 = new QWidget;
    page0->setObjectName(QStringLiteral("获取新版本信息"));
    labLoadCaption =
        label(page0, "labLoadCaption", QStringLiteral("正在获取升级信息……"), QRect(0, 36, w, 30), 16);
    labLoadCaption->setAlignment(Qt::AlignCenter);
    ImageLoading = new QLabel(page0);
    ImageLoading->setObjectName(QStringLiteral("ImageLoading"));
    ImageLoading->setGeometry((w - 64) / 2, 84, 64, 64);
    ImageLoading->setAlignment(Qt::AlignCenter);
    labDownFile = label(page0, "labDownFile", QString(), QRect(30, 162, w - 60, 48), 13);
    labDownFile->setAlignment(Qt::AlignCenter);
    labDownFile->setWordWrap(true);
    labDownFile->setStyleSheet(QStringLiteral("color: rgb(80, 80, 80);"));
    labDownFile->hide();
    progStatus = progressBar(page0, "progStatus", QRect(50, 218, w - 100, 20));
    progMainStatus = progressBar(page0, "progMainStatus", QRect(50, 250, w - 100, 20));
    btnCancel = new QPushButton(QStringLiteral("取消升级"), page0);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry((w - 128) / 2, 308, 128, 38);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUpdate::btnCancelClick);

    // Page 1: the newer versions.
    auto* page1 = new QWidget;
    page1->setObjectName(QStringLiteral("升级新版本"));
    label(page1, "labNewVersions", QStringLiteral("发现新版本可以升级："), QRect(24, 12, 300, 26), 15);
    gridVersions = new QTableWidget(page1);
    gridVersions->setObjectName(QStringLiteral("gridVersions"));
    gridVersions->setGeometry(24, 44, w - 48, 222);
    gridVersions->setColumnCount(4);
    gridVersions->horizontalHeader()->hide();
    gridVersions->verticalHeader()->hide();
    gridVersions->verticalHeader()->setDefaultSectionSize(53);
    gridVersions->setColumnWidth(0, 30 + 14);
    gridVersions->setColumnWidth(1, 64 + 16);
    gridVersions->setColumnWidth(2, 66 + 16);
    gridVersions->horizontalHeader()->setStretchLastSection(true);
    gridVersions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridVersions->setSelectionMode(QAbstractItemView::NoSelection);
    gridVersions->setFocusPolicy(Qt::NoFocus);
    gridVersions->setWordWrap(true);
    gridVersions->setFont(uiFont(16));
    gridVersions->setStyleSheet(
        QStringLiteral("QTableWidget { color: rgb(0, 128, 255); gridline-color: rgb(220, 228, 236);"
                       " border: 1px solid rgb(220, 228, 236); }"));
    label(page1, "labCurrent", QStringLiteral("当前版本："), QRect(24, 278, 90, 26), 15);
    labVersion = label(page1, "labVersion", QString(), QRect(110, 278, 300, 26), 15);
    btnUpdate = new QPushButton(QStringLiteral("立即升级"), page1);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setGeometry((w - 128) / 2, 316, 128, 38);
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmUpdate::btnUpdateClick);

    // Page 2: the outcome.
    auto* page2 = new QWidget;
    page2->setObjectName(QStringLiteral("当前版本已是最新版"));
    RzLabelMsg = label(page2, "RzLabelMsg", QString(), QRect(36, 36, w - 72, 240), 15);
    RzLabelMsg->setWordWrap(true);
    RzLabelMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    btnClose = new QPushButton(QStringLiteral("关闭"), page2);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry((w - 128) / 2, 308, 128, 38);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    cxPageControl1->addWidget(page0);
    cxPageControl1->addWidget(page1);
    cxPageControl1->addWidget(page2);

    for (QPushButton* b : {btnCancel, btnUpdate, btnClose})
        b->setFont(uiFont(15));

    TrayIconUpdate = new QSystemTrayIcon(this);
    TrayIconUpdate->setObjectName(QStringLiteral("TrayIconUpdate"));
    TrayIconUpdate->setToolTip(QStringLiteral("Lumova升级程序"));
    connect(TrayIconUpdate, &QSystemTrayIcon::activated, this, [this] {
        showNormal();
        activateWindow();
    });
    m_trayAnimation = new QTimer(this);
    m_trayAnimation->setInterval(300);
    connect(m_trayAnimation, &QTimer::timeout, this, [this] {
        // The logo with a row of four dots that fill one after the other: work goes on.
        const QPixmap base = m_skin.appIcon.pixmap(32, 32);
        // Without an icon from the skin no frame is drawn and the tray keeps its current icon.
        if (base.isNull())
            return;
        QPixmap frame(base.size());
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawPixmap(0, 0, base.scaled(32, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // m_trayFrame only counts up; modulo 4 gives lit = 0..3, so one, two, three and then four
        // dots turn green before it starts again at one.
        const int lit = m_trayFrame++ % 4;
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(i <= lit ? QColor(46, 170, 80) : QColor(200, 206, 214));
            // The 5 px dots start at x = 3, 10.5, 18 and 25.5, in the strip below the logo, which
            // is scaled to fit within 32×26.
            p.drawEllipse(QRectF(3 + i * 7.5, 27, 5, 5));
        }
        p.end();
        TrayIconUpdate->setIcon(QIcon(frame));
    });
}

void TfrmUpdate::applySkin()
{
    m_skin = Skin::load(m_settings.appDir(), palette().color(QPalette::WindowText));
    if (!m_skin.appIcon.isNull()) {
        ImageLogo->setPixmap(m_skin.appIcon.pixmap(32, 32));
        setWindowIcon(m_skin.appIcon);
        TrayIconUpdate->setIcon(m_skin.appIcon);
    }
    if (!m_skin.loadingGif.isEmpty()) {
        // The movie reads its frames from m_loadingData, so that member must live as long as
        // m_loadingMovie.
        m_loadingData.setData(m_skin.loadingGif);
        m_loadingMovie = new QMovie(&m_loadingData, QByteArray(), this);
        ImageLoading->setMovie(m_loadingMovie);
        m_loadingMovie->start();
    }
    if (!m_skin.error.isEmpty()) {
        // The designed colours stay; the reason goes to the log of the session.
        qWarning("LMVUpdate: skin: %s", qPrintable(m_skin.error));
        // On a skin error the colours return to the same defaults Skin starts with, while the icon
        // and animation taken from the library stay in use.
        m_skin.titleText = palette().color(QPalette::WindowText);
        m_skin.titleBack = QColor(255, 128, 128);
        m_skin.hotTrack = QColor(255, 128, 128);
    }
    RzLabel2->setStyleSheet(QStringLiteral("color: %1;").arg(m_skin.titleText.name()));
    const QString hot = m_skin.hotTrack.name();
    const QString back = m_skin.titleBack.name();
    const QString button =
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(back, hot, m_skin.titleBack.darker(120).name());
    for (QPushButton* b : {btnCancel, btnUpdate, btnClose})
        b->setStyleSheet(button);
    const QString titleButton = QStringLiteral("QPushButton { background: transparent; color: %1; border: "
                                               "1px solid transparent; border-radius: 3px; }"
                                               "QPushButton:hover { background: %2; border-color: %3; }")
                                    .arg(m_skin.titleText.name(), hot, back);
    btnUpBack->setStyleSheet(titleButton);
    BmpBtnClose->setStyleSheet(titleButton);
    const QString bar =
        QStringLiteral("QProgressBar { border: 1px solid rgb(200, 210, 220); border-radius: 3px; background: "
                       "rgb(244, 247, 250); color: rgb(40, 40, 40); }"
                       "QProgressBar::chunk { background: %1; border-radius: 2px; }")
            .arg(hot);
    progStatus->setStyleSheet(bar);
    progMainStatus->setStyleSheet(bar);
    update();
}

void TfrmUpdate::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, TitleHeight);
    g.setColorAt(0, m_skin.titleBack);
    // lighter(112) makes the bottom of the title bar 12% brighter than its top.
    g.setColorAt(1, m_skin.titleBack.lighter(112));
    p.fillRect(QRect(0, 0, width(), TitleHeight), g);
    // A thin money-green band under the title, and the border in the title colour.
    p.fillRect(QRect(0, TitleHeight - 3, width(), 3), moneyGreen);
    p.setPen(m_skin.titleBack);
    // adjusted(0, 0, -1, -1) keeps the right and bottom lines of the 1 px border inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmUpdate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (QGuiApplication::platformName() == u"offscreen")
        return; // no window shapes there
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The mask clips the window to a rectangle with 8 px rounded corners and is rebuilt for each
    // new size.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool TfrmUpdate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlTitle) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            // The press point is kept in global coordinates; each move shifts the window by the
            // distance since the last event and stores the new point, so the window follows the
            // cursor.
            m_dragStart = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        } else if (event->type() == QEvent::MouseMove && m_dragging) {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            move(pos() + now - m_dragStart);
            m_dragStart = now;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
        }
    }
    // Returning the base result lets pnlTitle still receive the events that were watched here.
    return QWidget::eventFilter(watched, event);
}

void TfrmUpdate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show starts the check; showing the window again after the tray or a minimise
    // must not start another one.
    if (m_firstActivation) {
        m_firstActivation = false;
        // The zero-delay timer lets the window finish appearing before the version check runs.
        QTimer::singleShot(0, this, &TfrmUpdate::formActivate);
    }
}

void TfrmUpdate::formActivate()
{
    const int result = m_check.checkNewVersion(m_installed);
    // If quitAndRestart already ran while the check was going on, nothing more is shown.
    if (m_quitting)
        return;
    RzLabelMsg->setText(m_check.message());
    if (m_downMode) {
        m_versionChecked = true;
        if (result == VersionCheck::Found) {
            showVersions();
            // In down mode the versions found are installed without waiting for a click.
            btnUpdateClick();
        }
        return; // anything else leaves page 0 on screen
    }
    // Outside down mode the result appears only after delayWithMessages(1000), so m_quitting is
    // tested again afterwards.
    delayWithMessages(1000);
    if (m_quitting)
        return;
    m_versionChecked = true;
    if (result == VersionCheck::Found) {
        showVersions();
        cxPageControl1->setCurrentIndex(1);
    } else {
        cxPageControl1->setCurrentIndex(2);
        // When the window had been sent to the tray and nothing new was found, the window comes
        // back and the tray icon goes away.
        if (result == VersionCheck::NothingNew && TrayIconUpdate->isVisible()) {
            showNormal();
            m_trayAnimation->stop();
            TrayIconUpdate->hide();
        }
    }
}

void TfrmUpdate::showVersions()
{
    const QList<VersionRow> rows = m_check.versions();
    // Spans from an earlier listing are cleared before the new rows are laid out.
    gridVersions->clearSpans();
    gridVersions->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const VersionRow& v = rows.at(r);
        const QStringList cells{v.verMain, v.verName, v.verMin, v.verMemo};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            item->setTextAlignment(c == 3 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                          : Qt::Alignment(Qt::AlignCenter));
            if (c == 3)
                item->setFont(uiFont(13));
            gridVersions->setItem(r, c, item);
        }
    }
    // Equal neighbouring cells of the first two columns merge into one.
    for (int c = 0; c < 2; ++c) {
        int start = 0;
        // r runs one past the last row so that the final group is closed too. For column 0 values
        // A, A, B: at r = 2 the text changes, rows 0–1 get a span of 2 and start becomes 2; at r =
        // 3 that group has one row, so no span is set.
        for (int r = 1; r <= rows.size(); ++r) {
            const QString here = r < rows.size() ? gridVersions->item(r, c)->text() : QString();
            if (r == rows.size() || here != gridVersions->item(start, c)->text()) {
                if (r - start > 1)
                    gridVersions->setSpan(start, c, r - start, 1);
                start = r;
            }
        }
    }
}

int TfrmUpdate::currentPage() const
{
    return cxPageControl1->currentIndex();
}

QString TfrmUpdate::resultMessage() const
{
    return RzLabelMsg->text();
}

void TfrmUpdate::setDownFile(const QString& text)
{
    labDownFile->setText(text);
}

void TfrmUpdate::btnUpdateClick()
{
    m_cancelled = false;
    btnUpBack->show();
    // The m_run test prevents a second run, since the nested event loop below keeps the window
    // live and this button can fire again while a run is going.
    if (m_check.versions().isEmpty() || m_run)
        return;
    cxPageControl1->setCurrentIndex(0);
    labLoadCaption->setText(QStringLiteral("正在下载升级包……"));
    m_downloading = true;
    labDownFile->show();
    // Lets the page switch and the new caption paint before the run is built.
    QCoreApplication::processEvents();

    // The run works on its own thread; what it reports is queued to this window.
    RunCallbacks callbacks;
    callbacks.status = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { setDownFile(text); }, Qt::QueuedConnection);
    };
    const auto progress = [this](QProgressBar* bar) {
        // Each report is copied into a queued call, so the bar is only touched on the GUI thread.
        return [this, bar](int done, int total) {
            QMetaObject::invokeMethod(
                this,
                [bar, done, total] {
                    bar->setVisible(total > 0);
                    // A total of 0 hides the bar and keeps its range at 0..1; done is clamped, so
                    // done 7 of total 5 shows 5 of 5.
                    bar->setRange(0, std::max(total, 1));
                    bar->setValue(std::min(done, std::max(total, 1)));
                },
                Qt::QueuedConnection);
        };
    };
    callbacks.fileProgress = progress(progStatus);
    callbacks.overallProgress = progress(progMainStatus);
    auto run = std::make_unique<UpdateRun>(m_settings, m_check.versions(), m_installed,
                                           releasetrust::trustedKeys(m_settings.appDir()), callbacks);
    // m_run is a plain pointer for cancel() from the buttons and closeEvent; run keeps ownership
    // until this method ends, and m_run is cleared before endRun.
    m_run = run.get();
    int result = UpdateRun::Stopped;
    // result is written on the worker thread and read only after the wait() below.
    std::unique_ptr<QThread> thread(QThread::create([&] { result = run->run(); }));
    QEventLoop loop;
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // The nested loop keeps the window responsive to cancel, the tray and dragging until the
    // thread's finished signal quits it.
    loop.exec();
    thread->wait();
    QCoreApplication::processEvents(); // the last queued reports
    // The message is read before run is destroyed at the end of this method.
    m_runMessage = run->message();
    m_run = nullptr;
    endRun(result);
}

void TfrmUpdate::endRun(int result)
{
    m_runResult = result;
    m_downloading = false;
    labDownFile->hide();
    btnUpBack->hide();
    // A window that was minimised, hidden in the tray or not shown is brought back so that the
    // outcome can be seen.
    if (TrayIconUpdate->isVisible() || isMinimized() || !isVisible()) {
        showNormal();
        m_trayAnimation->stop();
        TrayIconUpdate->hide();
    }
    if (!m_runMessage.isEmpty())
        RzLabelMsg->setText(m_runMessage);
    // A run that failed or was refused says why before the application starts again, unless
    // nobody is watching.
    const bool failed = result != UpdateRun::Done && !m_cancelled && !m_runMessage.isEmpty();
    // In down mode, or when a close was asked for during the run, a failure still leads straight
    // to the restart.
    if (failed && !m_downMode && !m_closeAfterRun) {
        cxPageControl1->setCurrentIndex(2);
        return;
    }
    quitAndRestart();
}

void TfrmUpdate::quitAndRestart()
{
    // The guard keeps the application from being started twice, since both endRun and closeEvent
    // can reach here.
    if (m_quitting)
        return;
    m_quitting = true;
    // The application was closed for the update: it is started again whatever the outcome.
    const QString dir = m_settings.appDir();
    QString exe = dir + m_settings.curApp();
    // If the configured name ending in ".exe" is not a file, the same name without the suffix is
    // tried, so "app.exe" becomes "app".
    if (!QFileInfo(exe).isFile() && exe.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        exe.chop(4);
    const QFileInfo info(exe);
    // Nothing is started when the file is missing or not executable, but finished is emitted
    // either way.
    if (info.isFile() && info.isExecutable())
        QProcess::startDetached(exe, {}, dir);
    emit finished();
}

void TfrmUpdate::btnCancelClick()
{
    m_cancelled = true;
    // During a download the run is only asked to stop and page 1 is shown; the run then ends
    // through endRun, where m_cancelled keeps the failure page away.
    if (m_downloading && m_run) {
        m_run->cancel();
        cxPageControl1->setCurrentIndex(1);
        return;
    }
    close();
}

void TfrmUpdate::btnUpBackClick()
{
    // The animation runs in both cases, so the tray icon is redrawn even when the window is only
    // minimised.
    m_trayAnimation->start();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIconUpdate->show();
        hide(); // the tray icon stays; a click on it brings the window back
    } else {
        showMinimized();
    }
}

void TfrmUpdate::closeEvent(QCloseEvent* event)
{
    if (m_run) {
        // The run stops at its next checkpoint; the window closes when it has.
        m_cancelled = true;
        // m_closeAfterRun makes endRun restart the application instead of showing a failure once
        // the run has stopped.
        m_closeAfterRun = true;
        m_run->cancel();
        event->ignore();
        return;
    }
    event->accept();
    // m_runResult is non-negative once endRun has stored a run's result; closing then restarts the
    // application, and otherwise it only emits finished.
    if (m_runResult >= 0)
        quitAndRestart();
    else
        emit finished();
}
