/*
 * Builds and runs the borderless main window. Construction lays out the title bar, the navigation
 * strip with its stacked tool pages, the three stacked content pages and the status bar, then
 * hands the data module and this window, as host, to the page objects and wiring functions. Work
 * that needs school data waits for FirstActivation, which runs at the first window activation or,
 * failing that, 1.5 seconds after the first show. An application-wide event filter re-places the
 * navigation when it shows or hides and sends every wheel turn in this window to the page on view.
 * Every exit path signs out and ends through the environment's terminate callback.
 */
#include "ufrmDPMain.h"

#include "attendance/uKQTaking.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "dialogs/ufrmAbout.h"
#include "dialogs/ufrmOptions.h"
#include "quorixpub.h"
#include "startup/SysHardWareInfo.h"
#include "uAttendanceWiring.h"
#include "uBoardMessages.h"
#include "uClassPage.h"
#include "uDateFormats.h"
#include "uFrameButton.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "ufrmMessage.h"
#include "uGroupBoard.h"
#include "uGroupsWiring.h"
#include "uLayoutRules.h"
#include "uMainMenus.h"
#include "uMainStatusBar.h"
#include "uMainTitleBar.h"
#include "uReportsWiring.h"
#include "uSelection.h"
#include "uStudentBoard.h"
#include "uToolsStrip.h"
#include "uToolsWiring.h"
#include "uWindowMessages.h"
#include "uWindowPieces.h"
#include "versionblock.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kAppTitle = QStringLiteral("Merivane");

// The process-level actions: terminate asks the event loop to return with code 0, and startProgram
// launches a detached process without looking at whether it started.
TMainWindowEnvironment realEnvironment()
{
    TMainWindowEnvironment env;
    env.terminate = [] { QCoreApplication::exit(0); };
    env.startProgram = [](const QString& program, const QStringList& arguments) {
        QProcess::startDetached(program, arguments);
    };
    return env;
}

// A child panel that paints its own background; without autoFillBackground the palette's Window
// colour would not be drawn.
QWidget* filledPanel(QWidget* parent, const char* name, const QColor& colour)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    panel->setPalette(pal);
    return panel;
}

} // namespace

TfrmDPMain::TfrmDPMain(QWidget* parent)
    : TfrmDPMain(realEnvironment(), parent)
{
}

// Each missing callback is filled in on its own, so a test can replace one and keep the real
// other; useTray is kept as the caller set it.
TfrmDPMain::TfrmDPMain(TMainWindowEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_env(std::move(environment))
{
    if (!m_env.terminate)
        m_env.terminate = realEnvironment().terminate;
    if (!m_env.startProgram)
        m_env.startProgram = realEnvironment().startProgram;
    createWindow();
}

TfrmDPMain::~TfrmDPMain()
{
    // Removed first so that events raised while the child widgets are destroyed, after this
    // destructor body, no longer reach eventFilter, which uses those children.
    qApp->removeEventFilter(this);
    if (menus && menus->trayIcon)
        menus->trayIcon->hide();
    // The sound file lives as long as the window; a failure to delete it does not matter.
    QFile::remove(GetAppPath() + QStringLiteral("dm.mp3"));
}

// The first of the two names that exists beside the application decides the result. Only when
// neither exists is the running program's own block read, giving notAvailable() when that block or
// its ProductVersion entry cannot be had.
QString TfrmDPMain::productVersion()
{
    // The client's own version information: the program beside us, else the running program.
    for (const QString& name : {QStringLiteral("QuorixDP"), QStringLiteral("QuorixDP.exe")}) {
        const QString path = GetAppPath() + name;
        if (QFileInfo::exists(path))
            return VersionBlock::value(path, QStringLiteral("ProductVersion"));
    }
    const Result<VersionBlock::Entries> own = VersionBlock::ofRunningProgram();
    return own ? own->value(QStringLiteral("ProductVersion"), VersionBlock::notAvailable())
               : VersionBlock::notAvailable();
}

// Formats and fonts are installed before any widget is made, and the data module is created before
// buildPages, which wires the pages only when it exists. If creation fails, the shell is still
// built, with empty pages. The status bar needs m_version, so it is made after productVersion.
// Widgets are added to the layout top to bottom: title, navigation, pages (stretch 1), status bar.
void TfrmDPMain::createWindow()
{
    setObjectName(QStringLiteral("frmDPMain"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    dpformat::InstallFormats();
    QuorixInstallFonts();
    setFont(dpstyle::songFont(12));

    Result<std::unique_ptr<Tdm>> created = Tdm::create(this);
    if (created) {
        m_dm = std::move(created.value());
    } else {
        // Without its data module (the initials table is missing) the client cannot work: the
        // reason is shown and the application ends as soon as its loop runs.
        QuorixMsgBoxError(created.error(), nullptr);
        // Deferred with a zero timer because QCoreApplication::exit does nothing while no event
        // loop runs, and the constructor runs before exec.
        QTimer::singleShot(0, this, [this] {
            SetUserLogout();
            m_env.terminate();
        });
    }
    dpstyle::ensureStyleLibrary();

    m_version = productVersion();
    setWindowTitle(dpmsg::kMainCaption);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTitleBar();
    buildNavigationArea();
    buildPages();
    RzPanel1 = new TMainStatusBar(m_version, this);
    layout->addWidget(pnlTitle);
    layout->addWidget(pnlButtom);
    layout->addWidget(pageList, 1);
    layout->addWidget(RzPanel1);

    pnlTitle->setCaption(dpmsg::kMainCaption);
    // Start state: the class page, the tools page chosen in the strip (the strip itself stays
    // hidden from buildNavigationArea), the title text, and no class key.
    showClassPage();
    pageOptions->setCurrentWidget(tsTools);
    setNavTitle(QStringLiteral("我的班级"));
    setClassKey(QString());

    // The images come before the tray icon, which takes index 4, the application icon, from
    // ImageList24.
    loadImages();
    writeSound();
    buildMenus();

    // The tray icon: the application icon, the application title, the tray menu.
    if (m_env.useTray)
        menus->createTrayIcon(QIcon(ImageList24.value(4)));

    // Size and place: centred on the screen, moved to the top at the first activation.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // For example, a 1920 x 1080 screen with a 1200 x 800 window puts the top-left corner at
        // (360, 140).
        const QRect area = screen->geometry();
        resize(layoutrules::mainWindowSize(area.size()));
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Rounded 8 x 8 corners fit the current size; resizeEvent and ToggleMaximize apply them again
    // after each size change.
    Tdm::RoundWindow(this, width(), height(), 8, 8);
    // Installed on the application so it sees the wheel and show/hide events of every child
    // widget, not only those sent to this window.
    qApp->installEventFilter(this);
    // Placed once now; eventFilter places the navigation again whenever the strip is shown or
    // hidden.
    PlaceNavigation(pnlButtom, pageOptions, labNavTitle);
}

void TfrmDPMain::buildTitleBar()
{
    pnlTitle = new TMainTitleBar(this);
    connect(pnlTitle->imgClose, &TClickLabel::clicked, this, &TfrmDPMain::Exit);
    connect(pnlTitle->imgMin, &TClickLabel::clicked, this, &TfrmDPMain::MinimizeToTray);
    connect(pnlTitle->ImgMax, &TClickLabel::clicked, this, &TfrmDPMain::ToggleMaximize);
    // Opens on press rather than on click, with the menu's top-left at the icon's bottom-left
    // corner in global coordinates.
    connect(pnlTitle->imgSystemMenu, &TClickLabel::pressed, this, [this] {
        menus->pmSysMenu->popup(
            pnlTitle->imgSystemMenu->mapToGlobal(QPoint(0, pnlTitle->imgSystemMenu->height())));
    });
}

void TfrmDPMain::buildNavigationArea()
{
    // 114 pixels high: the strip takes the top 83 pixels and the title label sits below it at y
    // 84.
    pnlButtom = filledPanel(this, "pnlButtom", dpstyle::kPageColor);
    pnlButtom->setFixedHeight(114);
    pageOptions = new QStackedWidget(pnlButtom);
    pageOptions->setObjectName(QStringLiteral("pageOptions"));
    pageOptions->setGeometry(0, 0, 4000, 83);
    // The strip's tag holds the board mode (boardMode and setBoardMode read and write it),
    // starting at 0.
    SetElementTag(pageOptions, 0);
    tsTools = filledPanel(pageOptions, "tsTools", dpstyle::kSecondThemeColor);
    tsMutiSelect = filledPanel(pageOptions, "tsMutiSelect", dpstyle::kSecondThemeColor);
    tsClassReport = filledPanel(pageOptions, "tsClassReport", dpstyle::kSecondThemeColor);
    pageOptions->addWidget(tsTools);
    pageOptions->addWidget(tsMutiSelect);
    pageOptions->addWidget(tsClassReport);

    // Only the back button is connected here. The other tool buttons are kept in members and
    // connected in buildPages, and only when the data module exists.
    const TToolButtons tools = CreateToolButtons(tsTools);
    FrameButtonBack = tools.back;
    FrameButtonReport = tools.report;
    FrameButtonMuti = tools.multiSelect;
    FrameButtonRange = tools.rollCall;
    FrameButtonKq = tools.attendance;
    FrameButtonClear = tools.rescore;
    FrameButtonTimer = tools.timer;
    FrameButtonOrder = tools.honourRoll;
    connect(FrameButtonBack, &TFrameButton::clicked, this, &TfrmDPMain::BackToClassList);

    // The report strip's own way back; it gets no connection here and is handed to WireReportPage.
    FrameButtonBackStudents = new TFrameButton(tsClassReport);
    FrameButtonBackStudents->setObjectName(QStringLiteral("FrameButtonBackStudents"));
    FrameButtonBackStudents->move(106, 12);
    FrameButtonBackStudents->setCaption(QStringLiteral("返回班级"));
    FrameButtonBackStudents->setPicture(dpstyle::stylePixmap(QStringLiteral(":/PNG/ToolLeft")));

    labNavTitle = new QLabel(pnlButtom);
    labNavTitle->setObjectName(QStringLiteral("labNavTitle"));
    labNavTitle->setFont(dpstyle::songFont(24, true));
    labNavTitle->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    labNavTitle->move(0, 84);
    pageOptions->hide();
}

void TfrmDPMain::buildPages()
{
    pageList = new QStackedWidget(this);
    pageList->setObjectName(QStringLiteral("pageList"));
    TabSheetClass = filledPanel(pageList, "TabSheetClass", dpstyle::kPageColor);
    TabSheetStudent = filledPanel(pageList, "TabSheetStudent", dpstyle::kPageColor);
    TabSheetReport = filledPanel(pageList, "TabSheetReport", dpstyle::kPageColor);
    TabSheetClass->setWindowTitle(QStringLiteral("我的班级"));
    TabSheetStudent->setWindowTitle(QStringLiteral("学生列表"));
    TabSheetReport->setWindowTitle(QStringLiteral("班级报表"));
    // Each page gets a margin-free layout so the page objects added later fill it; the order of
    // addWidget makes class, student and report pages 0, 1 and 2.
    for (QWidget* page : {TabSheetClass, TabSheetStudent, TabSheetReport}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        pageList->addWidget(page);
    }
    // Without a data module every page object pointer stays null, which is why every later use of
    // them checks first.
    if (m_dm) {
        m_classPage = new TClassPage(*m_dm, *this, TabSheetClass);
        TabSheetClass->layout()->addWidget(m_classPage);
        m_board = new TStudentBoard(*m_dm, *this, TabSheetStudent);
        m_messages = new TBoardMessages(*m_dm, *this, this);
        TabSheetStudent->layout()->addWidget(m_board);
        m_selection = new TSelectionStrip(*m_dm, *this, pageOptions, tsMutiSelect);
        // The board calls back into this host to evaluate a tile, so the evaluation flow can use
        // the window's other parts.
        m_board->evaluateTileHandler = [this](TFrameStudentPanel* tile) {
            EvaluateBoardTile(*m_dm, *this, tile);
        };
        connect(m_board, &TStudentBoard::checkChanged, m_selection, &TSelectionStrip::SelectionChanged);
        connect(m_board, &TStudentBoard::viewRebuilt, m_selection, &TSelectionStrip::RefreshSelectionView);
        // This callback is set before the status bar exists (buildPages runs before RzPanel1 is
        // made), so a count reported that early is dropped rather than shown.
        m_dm->onPendingCountChanged = [this](int count) {
            if (RzPanel1)
                RzPanel1->showPendingCount(count);
        };
        connect(FrameButtonMuti, &TFrameButton::clicked, m_selection, &TSelectionStrip::EnterMultiSelect);
        connect(FrameButtonClear, &TFrameButton::clicked, m_selection, &TSelectionStrip::EnterRescore);
        // WireAttendanceSheet takes the report page, so it has to follow WireReportPage.
        WireClassroomTools(*m_dm, *this, this, FrameButtonRange, FrameButtonTimer, FrameButtonOrder);
        WireGroupDialogs(*m_dm, *this, m_board);
        m_attendance = WireAttendance(*m_dm, *this, *m_selection, this, FrameButtonKq, ImageList24);
        m_reportPage = WireReportPage(*m_dm, *this, pageList, TabSheetReport, pageOptions, tsClassReport,
                                      FrameButtonReport, FrameButtonBackStudents);
        m_attendanceSheet = WireAttendanceSheet(*m_dm, *this, m_reportPage, ImageList24);
    }
}

void TfrmDPMain::buildMenus()
{
    menus = new TMainMenus(this, kAppTitle);
    // Options need the data module; without it the menu entry does nothing.
    connect(menus->NOptions, &QAction::triggered, this, [this] {
        if (m_dm)
            ShowOptions(*m_dm);
    });
    connect(menus->NSysAbout, &QAction::triggered, this, [] { ShowAbout(); });
    connect(menus->NDownPicture, &QAction::triggered, this, [this] {
        if (m_board)
            m_board->RefreshPhotos();
    });
    connect(menus->NTrayOpenApp, &QAction::triggered, this, &TfrmDPMain::RestoreFromTray);
    connect(menus->NTrayChgUser, &QAction::triggered, this, &TfrmDPMain::ChangeUser);
    connect(menus->NTrayQuit, &QAction::triggered, this, &TfrmDPMain::TrayQuit);
    connect(menus, &TMainMenus::trayDoubleClicked, this, &TfrmDPMain::RestoreFromTray);
}

void TfrmDPMain::loadImages()
{
    const QIcon appIcon(QStringLiteral(":/ICON/AppIcon"));
    setWindowIcon(appIcon);
    // Cleared so that loading again replaces the list. A picture that fails to load is kept as a
    // null pixmap, so indexes 0 to 3 stay on the four states and 4 on the icon.
    ImageList24.clear();
    for (const QString& state : {QStringLiteral(":/PNG/KQNormal"), QStringLiteral(":/PNG/KQDelay"),
                                 QStringLiteral(":/PNG/KQAbsent"), QStringLiteral(":/PNG/KQLeave")}) {
        const QPixmap picture = dpstyle::stylePixmap(state);
        ImageList24.append(picture.isNull()
                               ? picture
                               : picture.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    ImageList24.append(appIcon.pixmap(24, 24));
}

void TfrmDPMain::writeSound()
{
    // The sound resource is copied to dm.mp3 beside the application; if the resource or the target
    // cannot be opened, nothing is written and no error is shown. The destructor removes the copy.
    const QString target = GetAppPath() + QStringLiteral("dm.mp3");
    QFile music(QStringLiteral(":/FILE1/dmmusic"));
    if (!music.open(QIODevice::ReadOnly))
        return;
    QFile out(target);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(music.readAll());
}

// ---- navigation title and pages -----------------------------------------------------------------------

void TfrmDPMain::setNavTitle(const QString& text)
{
    labNavTitle->setText(text);
    // Sized to the new text first, so centreNavTitle uses the text's real width.
    labNavTitle->adjustSize();
    centreNavTitle();
}

QString TfrmDPMain::navTitle() const
{
    return labNavTitle->text();
}

QString TfrmDPMain::classKey() const
{
    // The class key is kept as the title label's hint, not in a member of its own.
    return ElementHint(labNavTitle);
}

void TfrmDPMain::setClassKey(const QString& key)
{
    SetElementHint(labNavTitle, key);
}

void TfrmDPMain::centreNavTitle()
{
    // Centred against the title bar's width, keeping the label's y. For example, a 1200-pixel
    // title bar and a 200-pixel label give x = 500.
    labNavTitle->move((pnlTitle->width() - labNavTitle->width()) / 2, labNavTitle->y());
}

void TfrmDPMain::showClassPage()
{
    pageList->setCurrentWidget(TabSheetClass);
}

void TfrmDPMain::showStudentPage()
{
    pageList->setCurrentWidget(TabSheetStudent);
}

bool TfrmDPMain::classPageShown() const
{
    return pageList->currentWidget() == TabSheetClass;
}

bool TfrmDPMain::studentPageShown() const
{
    return pageList->currentWidget() == TabSheetStudent;
}

void TfrmDPMain::showToolsStrip(bool show)
{
    // Showing always returns the strip to the tools page; hiding leaves the current page chosen.
    if (show)
        pageOptions->setCurrentWidget(tsTools);
    pageOptions->setVisible(show);
}

TBoardMode TfrmDPMain::boardMode() const
{
    return TBoardMode(ElementTag(pageOptions));
}

void TfrmDPMain::setBoardMode(TBoardMode mode)
{
    SetElementTag(pageOptions, int(mode));
}

void TfrmDPMain::setDownPictureVisible(bool visible)
{
    if (menus)
        menus->NDownPicture->setVisible(visible);
}

void TfrmDPMain::setAttendanceButtonVisible(bool visible)
{
    FrameButtonKq->setVisible(visible);
}

void TfrmDPMain::BackToClassList()
{
    if (m_classPage)
        m_classPage->BackToClassList();
}

// ---- the honour-roll window ------------------------------------------------------------------------------

void TfrmDPMain::SyncHonourRollView()
{
    if (m_messages)
        m_messages->SyncHonourRollView();
}

void TfrmDPMain::NotifyHonourRoll(const QString& code)
{
    if (m_messages)
        m_messages->NotifyHonourRoll(code);
}

// Custom event types from dpmsg are handled here, before Qt's own handling.
bool TfrmDPMain::event(QEvent* event)
{
    const int type = int(event->type());
    // The event for a second running copy is swallowed and nothing else is done with it.
    if (type == dpmsg::kSecondCopy)
        return true;
    // Every type in the message range is consumed, even when there is no message handler. An event
    // that is not a TWindowMessage is passed on with both parameters 0.
    if (type >= dpmsg::kScoreDisplay && type <= dpmsg::kSyncView) {
        auto* message = dynamic_cast<dpmsg::TWindowMessage*>(event);
        if (m_messages)
            m_messages->handleMessage(type, message ? message->wParam() : 0, message ? message->lParam() : 0);
        return true;
    }
    if (event->type() == QEvent::Show && !m_shown) {
        // Where nothing activates a new window (a kiosk session, a desktop that keeps the focus
        // elsewhere) the school data must not wait for a click: shortly after the first show the
        // first-activation steps run anyway, once.
        m_shown = true;
        QTimer::singleShot(1500, this, [this] {
            if (!m_activationSeen)
                FirstActivation();
        });
    }
    // A skip request uses up exactly one activation; the one after it runs FirstActivation again,
    // which does nothing once it has succeeded.
    if (event->type() == QEvent::WindowActivate) {
        m_activationSeen = true;
        if (m_skipActivation)
            m_skipActivation = false;
        else
            FirstActivation();
    }
    return QWidget::event(event);
}

// ---- sizing, wheel, states -----------------------------------------------------------------------------

void TfrmDPMain::resizeEvent(QResizeEvent* event)
{
    // The layout is applied at once, so the children already have their new sizes when the pieces
    // below are placed against them.
    QWidget::resizeEvent(event);
    if (QLayout* l = layout())
        l->activate();
    pnlTitle->placeImages();
    centreNavTitle();
    RzPanel1->placeLabels();
    if (m_board)
        m_board->placeBarButtons(pnlTitle->width());
    Tdm::RoundWindow(this, width(), height(), 8, 8);
}

bool TfrmDPMain::eventFilter(QObject* watched, QEvent* event)
{
    // A show or hide of the strip re-places the navigation area, and that of any direct child of
    // the tools page repacks the tool buttons, closing the gaps a hidden button leaves.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        if (watched == pageOptions)
            PlaceNavigation(pnlButtom, pageOptions, labNavTitle);
        else if (watched->parent() == tsTools)
            PackToolButtons(tsTools);
    }
    // Every wheel turn over any widget of this window is taken here and given to the page on view.
    // It is consumed even when neither page is shown, so no child scrolls by itself.
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (studentPageShown() && m_board)
                m_board->scrollByWheel(delta, widget);
            else if (classPageShown() && m_classPage)
                m_classPage->scrollByWheel(delta);
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmDPMain::MinimizeToTray()
{
    // With a tray icon, the window leaves the taskbar and is reached from the tray; without one it
    // only minimizes.
    if (menus->trayIcon) {
        setWindowState(windowState() | Qt::WindowMinimized);
        hide();
    } else {
        showMinimized();
    }
}

void TfrmDPMain::RestoreFromTray()
{
    // Shown before the minimized and maximized flags are cleared, then raised and activated so it
    // comes to the front with the focus.
    show();
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    showNormal();
    raise();
    activateWindow();
}

void TfrmDPMain::ToggleMaximize()
{
    // Any state other than none (maximized, or also a leftover flag) goes back to normal size.
    if (windowState() == Qt::WindowNoState)
        showMaximized();
    else
        showNormal();
    if (QLayout* l = layout())
        l->activate();
    Tdm::RoundWindow(this, width(), height(), 8, 8);
    // Only the page on view is laid out again: the board after its layout settles, or the class
    // list with the same 260 x 120 cells as FirstActivation.
    if (studentPageShown() && m_board) {
        if (QLayout* l = m_board->layout())
            l->activate();
        m_board->relayout();
    } else if (classPageShown() && m_classPage) {
        m_classPage->LayoutClassList(260, 120);
    }
}

// ---- first activation ------------------------------------------------------------------------------------

void TfrmDPMain::FirstActivation()
{
    // Runs at most once successfully. The activating flag stops a nested call, for example from an
    // activation while the waiting box or an error box is up, and without a data module there is
    // nothing to load.
    if (m_activated || m_activating || !m_dm)
        return;
    m_activating = true;
    // The flag is cleared on every return, early or not.
    auto done = qScopeGuard([this] { m_activating = false; });
    // Kept at its x, the window moves to the top of its screen.
    if (QScreen* screen = this->screen())
        move(x(), screen->geometry().top());

    Status status;
    {
        ShowWaiting(this, QStringLiteral("正在读取我的班级列表......"));
        // The waiting box is hidden when this block ends, on every path, before any error box is
        // shown.
        auto hide = qScopeGuard([] { HideWait(); });
        status = m_dm->LoadSchoolData();
        if (status) {
            m_dm->LoadParams();
            QString user = GetUserName();
            // User type 0 gets the teacher greeting after the name; other types show the name
            // alone.
            if (GetUserType() == 0)
                user += QStringLiteral("老师 欢迎您");
            pnlTitle->setUserText(user);
            status = m_classPage->BuildClassList();
        }
        if (status) {
            m_classPage->LayoutClassList(260, 120);
            showToolsStrip(false);
            ReportClientInfo(m_version);
        }
    }
    // Loading, parameters, class list and layout each run only while the status is still good; the
    // first failure skips the rest.
    if (!status) {
        // The activation that follows closing the error box must not start the same failure
        // again at once; the next one does.
        m_skipActivation = true;
        ShowApplicationError(status.error());
        return;
    }
    // Set only after every step succeeded, so a failed activation can be tried again at a later
    // activation.
    m_activated = true;
    // Evaluations a dead server or a closed program left waiting go now.
    (void)m_dm->SendPendingRecords(true);
    RzPanel1->showPendingCount(m_dm->PendingRecordCount());
    // A failure to reopen the last class is reported but does not undo the activation.
    if (const Status opened = m_classPage->OpenLastClass(); !opened)
        ShowApplicationError(opened.error());
}

// ---- exit and account switch
// -------------------------------------------------------------------------------

void TfrmDPMain::Exit()
{
    // Any answer other than 1 cancels the exit.
    if (QuorixMsgBox(QStringLiteral("您确定要退出系统吗？"), 1, 2, this) != 1)
        return;
    SetUserLogout();
    m_env.terminate();
}

void TfrmDPMain::TrayQuit()
{
    SetUserLogout();
    m_env.terminate();
}

void TfrmDPMain::ChangeUser()
{
    if (QuorixMsgBox(QStringLiteral("您确定要退出，更换其他帐号登录吗？"), 1, 2, this) != 1)
        return;
    AddActivityLog(QStringLiteral("退出 ") + kAppTitle);
    SetUserLogout();
    m_env.terminate();
    // terminate only asks the event loop to end and returns, so these lines still run. After a 200
    // ms pause a new copy of this program starts with the "chguser" argument.
    QThread::msleep(200);
    m_env.startProgram(QCoreApplication::applicationFilePath(), {QStringLiteral("chguser")});
}
