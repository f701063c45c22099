#include "ufrmDPMain.h"

#include "attendance/uKQTaking.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "dialogs/ufrmAbout.h"
#include "dialogs/ufrmOptions.h"
#include "quorixpub.h"
#include "startup/SysHardWareInfo.h"
#include "uAttendanceWiring.h"
#include "uClassPage.h"
#include "uDateFormats.h"
#include "uFrameButton.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "ufrmMessage.h"
#include "uGroupsWiring.h"
#include "uLayoutRules.h"
#include "uReportsWiring.h"
#include "uSelection.h"
#include "uStudentBoard.h"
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
const QString kWebsite = QStringLiteral("www.quorix.example");

TMainWindowEnvironment realEnvironment()
{
    TMainWindowEnvironment env;
    env.terminate = [] { QCoreApplication::exit(0); };
    env.startProgram = [](const QString& program, const QStringList& arguments) {
        QProcess::startDetached(program, arguments);
    };
    return env;
}

// The tools strip's buttons keep their design places; a hidden one ("考勤" in the group view)
// gives its place to the buttons after it, so that the strip has no hole.
constexpr char kDesignLeft[] = "quorixDesignLeft";

void packToolButtons(QWidget* strip)
{
    QList<QWidget*> buttons;
    QList<int> lefts;
    QList<bool> visible;
    for (QObject* child : strip->children()) {
        auto* button = qobject_cast<QWidget*>(child);
        if (button && button->property(kDesignLeft).isValid()) {
            buttons.append(button);
            lefts.append(button->property(kDesignLeft).toInt());
            visible.append(!button->isHidden());
        }
    }
    const QList<int> packed = layoutrules::packedLefts(lefts, visible);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->move(packed[i], buttons[i]->y());
}

// Without the tools strip (on the class page) the navigation title takes the strip's place, so
// that no empty band sits above it.
void placeNavigation(QWidget* area, QWidget* strip, QLabel* title)
{
    // With the strip the title sits 1 px under it, as designed; without it, 8 px under the title bar.
    const int top = strip->isHidden() ? 8 : strip->height() + 1;
    area->setFixedHeight(114 - 84 + top);
    title->move(title->x(), top);
    // At once, not at the next turn of the event loop: the pages below move with it.
    if (QWidget* window = area->parentWidget(); window && window->layout())
        window->layout()->activate();
}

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

TClickLabel* titleImage(QWidget* parent, const char* name, const QString& resource, const QString& tip)
{
    auto* image = new TClickLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setFixedSize(17, 17);
    image->setAlignment(Qt::AlignCenter);
    image->setCursor(Qt::PointingHandCursor);
    image->setPixmap(dpstyle::stylePixmap(resource));
    image->setToolTip(tip);
    image->setStyleSheet(QStringLiteral("QLabel { background: transparent; border-radius: 3px; }"
                                        "QLabel:hover { background: rgba(255, 255, 255, 60); }"));
    image->move(0, 9);
    return image;
}

} // namespace

TfrmDPMain::TfrmDPMain(QWidget* parent)
    : TfrmDPMain(realEnvironment(), parent)
{
}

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
    qApp->removeEventFilter(this);
    if (trayIcon)
        trayIcon->hide();
    // The sound file lives as long as the window; a failure to delete it does not matter.
    QFile::remove(GetAppPath() + QStringLiteral("dm.mp3"));
}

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
    buildStatusBar();
    layout->addWidget(pnlTitle);
    layout->addWidget(pnlButtom);
    layout->addWidget(pageList, 1);
    layout->addWidget(RzPanel1);

    labTitle->setText(dpmsg::kMainCaption);
    labTitle->adjustSize();
    showClassPage();
    pageOptions->setCurrentWidget(tsTools);
    setNavTitle(QStringLiteral("我的班级"));
    setClassKey(QString());

    loadImages();
    writeSound();
    buildMenus();

    // The tray icon: the application icon, the application title, the tray menu.
    if (m_env.useTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon = new QSystemTrayIcon(QIcon(ImageList24.value(4)), this);
        trayIcon->setToolTip(kAppTitle);
        trayIcon->setContextMenu(pmTray);
        connect(trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick)
                        RestoreFromTray();
                });
        trayIcon->show();
    }

    // Size and place: centred on the screen, moved to the top at the first activation.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        resize(layoutrules::mainWindowSize(area.size()));
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    Tdm::RoundWindow(this, width(), height(), 8, 8);
    qApp->installEventFilter(this);
    placeNavigation(pnlButtom, pageOptions, labNavTitle);
}

void TfrmDPMain::buildTitleBar()
{
    pnlTitle = filledPanel(this, "pnlTitle", dpstyle::kTitleColor);
    pnlTitle->setFixedHeight(35);
    imgLogo = new TClickLabel(pnlTitle);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(3, 2, 32, 32);
    labTitle = new QLabel(pnlTitle);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setFont(dpstyle::songFont(16, true));
    labTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    labTitle->move(38, 10);
    labTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    imgClose = titleImage(pnlTitle, "imgClose", QStringLiteral(":/PNG/Close"), QStringLiteral("退出"));
    ImgMax = titleImage(pnlTitle, "ImgMax", QStringLiteral(":/PNG/AppMax"), QStringLiteral("最大化"));
    imgMin = titleImage(pnlTitle, "imgMin", QStringLiteral(":/PNG/AppMin"), QStringLiteral("最小化"));
    imgSystemMenu =
        titleImage(pnlTitle, "imgSystemMenu", QStringLiteral(":/PNG/AppMenu"), QStringLiteral("菜单"));
    LabelUserInfo = new QLabel(pnlTitle);
    LabelUserInfo->setObjectName(QStringLiteral("LabelUserInfo"));
    LabelUserInfo->setFont(dpstyle::songFont(13));
    LabelUserInfo->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    LabelUserInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    LabelUserInfo->move(0, 11);
    ImgUser = new TClickLabel(pnlTitle);
    ImgUser->setObjectName(QStringLiteral("ImgUser"));
    ImgUser->setFixedSize(25, 25);
    ImgUser->move(0, 5);
    ImgUser->setAttribute(Qt::WA_TransparentForMouseEvents);

    dpstyle::TitleDrag::install(pnlTitle);
    dpstyle::TitleDrag::install(imgLogo);
    connect(imgClose, &TClickLabel::clicked, this, &TfrmDPMain::Exit);
    connect(imgMin, &TClickLabel::clicked, this, &TfrmDPMain::MinimizeToTray);
    connect(ImgMax, &TClickLabel::clicked, this, &TfrmDPMain::ToggleMaximize);
    connect(imgSystemMenu, &TClickLabel::pressed, this,
            [this] { pmSysMenu->popup(imgSystemMenu->mapToGlobal(QPoint(0, imgSystemMenu->height()))); });
}

void TfrmDPMain::buildNavigationArea()
{
    pnlButtom = filledPanel(this, "pnlButtom", dpstyle::kPageColor);
    pnlButtom->setFixedHeight(114);
    pageOptions = new QStackedWidget(pnlButtom);
    pageOptions->setObjectName(QStringLiteral("pageOptions"));
    pageOptions->setGeometry(0, 0, 4000, 83);
    SetElementTag(pageOptions, 0);
    tsTools = filledPanel(pageOptions, "tsTools", dpstyle::kSecondThemeColor);
    tsMutiSelect = filledPanel(pageOptions, "tsMutiSelect", dpstyle::kSecondThemeColor);
    tsClassReport = filledPanel(pageOptions, "tsClassReport", dpstyle::kSecondThemeColor);
    pageOptions->addWidget(tsTools);
    pageOptions->addWidget(tsMutiSelect);
    pageOptions->addWidget(tsClassReport);

    struct ToolDesign
    {
        TFrameButton** button;
        const char* name;
        int left;
        const char* caption;
        QString picture;
    };
    const ToolDesign tools[] = {
        {&FrameButtonBack, "FrameButtonBack", 1, "班级列表", QStringLiteral(":/PNG/ToolBack")},
        {&FrameButtonReport, "FrameButtonReport", 98, "班级报表", QStringLiteral(":/PNG/ToolReport")},
        {&FrameButtonMuti, "FrameButtonMuti", 193, "多选", QStringLiteral(":/PNG/ToolMuti")},
        {&FrameButtonRange, "FrameButtonRange", 288, "随机", QStringLiteral(":/PNG/ToolRandom")},
        {&FrameButtonKq, "FrameButtonKq", 383, "考勤", QStringLiteral(":/PNG/ToolKQ")},
        {&FrameButtonClear, "FrameButtonClear", 478, "重新计分", QStringLiteral(":/PNG/ToolClear")},
        {&FrameButtonTimer, "FrameButtonTimer", 574, "计时器", QStringLiteral(":/PNG/ToolTimer")},
        {&FrameButtonOrder, "FrameButtonOrder", 669, "光荣榜", QStringLiteral(":/PNG/ToolStar")},
    };
    for (const ToolDesign& tool : tools) {
        auto* button = new TFrameButton(tsTools);
        button->setObjectName(QLatin1String(tool.name));
        button->move(tool.left, 8);
        button->setProperty(kDesignLeft, tool.left);
        button->setCaption(QString::fromUtf8(tool.caption));
        button->setPicture(dpstyle::stylePixmap(tool.picture));
        *tool.button = button;
    }
    FrameButtonBack->setCaptionClickable(false);
    connect(FrameButtonBack, &TFrameButton::clicked, this, &TfrmDPMain::BackToClassList);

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
    for (QWidget* page : {TabSheetClass, TabSheetStudent, TabSheetReport}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        pageList->addWidget(page);
    }
    if (m_dm) {
        m_classPage = new TClassPage(*m_dm, *this, TabSheetClass);
        TabSheetClass->layout()->addWidget(m_classPage);
        m_board = new TStudentBoard(*m_dm, *this, TabSheetStudent);
        TabSheetStudent->layout()->addWidget(m_board);
        m_selection = new TSelectionStrip(*m_dm, *this, pageOptions, tsMutiSelect);
        m_board->evaluateTileHandler = [this](TFrameStudentPanel* tile) {
            EvaluateBoardTile(*m_dm, *this, tile);
        };
        m_board->selectionCounter = [this](QObject* sender) { m_selection->SelectionChanged(sender); };
        m_board->viewRebuilt = [this] {
            m_selection->RefreshSelectionView();
            m_attendance->RefreshTiles();
        };
        m_dm->onPendingCountChanged = [this](int count) { showPendingCount(count); };
        connect(FrameButtonMuti, &TFrameButton::clicked, m_selection, &TSelectionStrip::EnterMultiSelect);
        connect(FrameButtonClear, &TFrameButton::clicked, m_selection, &TSelectionStrip::EnterRescore);
        WireClassroomTools(*m_dm, *this, this, FrameButtonRange, FrameButtonTimer, FrameButtonOrder);
        WireGroupDialogs(*m_dm, *this, m_board);
        m_attendance = WireAttendance(*m_dm, *this, *m_selection, this, FrameButtonKq, ImageList24);
        m_reportPage = WireReportPage(*m_dm, *this, pageList, TabSheetReport, pageOptions, tsClassReport,
                                      FrameButtonReport, FrameButtonBackStudents);
        m_attendanceSheet = WireAttendanceSheet(*m_dm, *this, m_reportPage, ImageList24);
    }
}

void TfrmDPMain::buildStatusBar()
{
    RzPanel1 = filledPanel(this, "RzPanel1", dpstyle::kSecondThemeColor);
    RzPanel1->setFixedHeight(29);
    const QString colour = dpstyle::css(QApplication::palette().color(QPalette::Highlight));
    const QString style = QStringLiteral("color: %1; background: transparent;").arg(colour);
    const Result<VersionBlock::Entries> block = [] {
        for (const QString& name : {QStringLiteral("QuorixDP"), QStringLiteral("QuorixDP.exe")}) {
            if (QFileInfo::exists(GetAppPath() + name))
                return VersionBlock::read(GetAppPath() + name);
        }
        return VersionBlock::ofRunningProgram();
    }();
    const QString company = block ? block->value(QStringLiteral("CompanyName"), VersionBlock::notAvailable())
                                  : VersionBlock::notAvailable();
    labVersion = new QLabel(QStringLiteral("当前版本：") + m_version, RzPanel1);
    labVersion->setObjectName(QStringLiteral("labVersion"));
    labSupport = new QLabel(QStringLiteral("技术支持：") + company, RzPanel1);
    labSupport->setObjectName(QStringLiteral("labSupport"));
    labWebsite =
        new QLabel(QStringLiteral("<a href=\"https://%1\" style=\"color: %2; text-decoration: none;\">%1</a>")
                       .arg(kWebsite, colour),
                   RzPanel1);
    labWebsite->setObjectName(QStringLiteral("labWebsite"));
    labWebsite->setOpenExternalLinks(true);
    labWebsite->setCursor(Qt::PointingHandCursor);
    for (QLabel* label : {labVersion, labSupport, labWebsite}) {
        label->setFont(dpstyle::songFont(12));
        label->setStyleSheet(style);
        label->adjustSize();
    }
    labVersion->move(5, 9);
    labPending = new QLabel(RzPanel1);
    labPending->setObjectName(QStringLiteral("labPending"));
    labPending->setFont(dpstyle::songFont(12));
    labPending->setStyleSheet(QStringLiteral("color: rgb(214, 96, 0); background: transparent;"));
    labPending->hide();
}

void TfrmDPMain::showPendingCount(int count)
{
    // Evaluations given but not yet stored on the server; nothing when none wait.
    labPending->setText(count > 0 ? QStringLiteral("%1 条点评待上传").arg(count) : QString());
    labPending->adjustSize();
    labPending->move(labVersion->x() + labVersion->width() + 24, 9);
    labPending->setVisible(count > 0);
}

void TfrmDPMain::buildMenus()
{
    pmSysMenu = new QMenu(this);
    pmSysMenu->setObjectName(QStringLiteral("pmSysMenu"));
    NOptions = pmSysMenu->addAction(QStringLiteral("设置"));
    NOptions->setObjectName(QStringLiteral("NOptions"));
    NDownPicture = pmSysMenu->addAction(QStringLiteral("下载学生照片"));
    NDownPicture->setObjectName(QStringLiteral("NDownPicture"));
    NDownPicture->setVisible(false);
    NSysAbout = pmSysMenu->addAction(QStringLiteral("关于系统"));
    NSysAbout->setObjectName(QStringLiteral("NSysAbout"));
    connect(NOptions, &QAction::triggered, this, [this] {
        if (m_dm)
            ShowOptions(*m_dm);
    });
    connect(NSysAbout, &QAction::triggered, this, [] { ShowAbout(); });
    connect(NDownPicture, &QAction::triggered, this, [this] {
        if (m_board)
            m_board->RefreshPhotos();
    });

    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    NTrayOpenApp = pmTray->addAction(QStringLiteral("打开 ") + kAppTitle);
    NTrayOpenApp->setObjectName(QStringLiteral("NTrayOpenApp"));
    pmTray->addSeparator();
    NTrayShowOrder = pmTray->addAction(QStringLiteral("显示排行榜"));
    NTrayShowOrder->setObjectName(QStringLiteral("NTrayShowOrder"));
    NTrayShowOrder->setVisible(false);
    pmTray->addSeparator()->setVisible(false);
    NTrayChgUser = pmTray->addAction(QStringLiteral("切换帐号"));
    NTrayChgUser->setObjectName(QStringLiteral("NTrayChgUser"));
    NTrayQuit = pmTray->addAction(QStringLiteral("退出"));
    NTrayQuit->setObjectName(QStringLiteral("NTrayQuit"));
    connect(NTrayOpenApp, &QAction::triggered, this, &TfrmDPMain::RestoreFromTray);
    connect(NTrayChgUser, &QAction::triggered, this, &TfrmDPMain::ChangeUser);
    connect(NTrayQuit, &QAction::triggered, this, &TfrmDPMain::TrayQuit);
    for (QMenu* menu : {pmSysMenu, pmTray})
        dpstyle::applyMenuLook(menu);
}

void TfrmDPMain::loadImages()
{
    const QIcon appIcon(QStringLiteral(":/ICON/AppIcon"));
    setWindowIcon(appIcon);
    imgLogo->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/AppLogo")));
    ImgUser->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/UserLogo")));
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
    labNavTitle->adjustSize();
    centreNavTitle();
}

QString TfrmDPMain::navTitle() const
{
    return labNavTitle->text();
}

QString TfrmDPMain::classKey() const
{
    return ElementHint(labNavTitle);
}

void TfrmDPMain::setClassKey(const QString& key)
{
    SetElementHint(labNavTitle, key);
}

void TfrmDPMain::centreNavTitle()
{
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
    if (show)
        pageOptions->setCurrentWidget(tsTools);
    pageOptions->setVisible(show);
}

int TfrmDPMain::boardMode() const
{
    return ElementTag(pageOptions);
}

void TfrmDPMain::setBoardMode(int mode)
{
    SetElementTag(pageOptions, mode);
}

void TfrmDPMain::setDownPictureVisible(bool visible)
{
    if (NDownPicture)
        NDownPicture->setVisible(visible);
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
    QWidget* honourRoll = FindWindowByCaption(dpmsg::kHonourRollCaption);
    if (!honourRoll || !m_board)
        return;
    dpmsg::TWindowMessage message(dpmsg::kSyncView, m_board->isGroupView() ? 1 : 0, 0);
    QCoreApplication::sendEvent(honourRoll, &message);
}

void TfrmDPMain::NotifyHonourRoll(const QString& code)
{
    QWidget* honourRoll = FindWindowByCaption(dpmsg::kHonourRollCaption);
    if (!honourRoll || !m_board)
        return;
    const std::u16string text = code.toStdU16String();
    dpmsg::TCodeRecord record;
    record.length = qint32(text.size() + 1);
    record.text = text.c_str();
    dpmsg::TWindowMessage message(dpmsg::kTargetEvaluated, m_board->isGroupView() ? 1 : 0,
                                  reinterpret_cast<qintptr>(&record));
    QCoreApplication::sendEvent(honourRoll, &message);
}

void TfrmDPMain::handleMessage(int message, qintptr wParam, qintptr lParam)
{
    if (!m_board || !m_dm)
        return;
    switch (message) {
    case dpmsg::kScoreDisplay:
        // A selection mode shows check marks on the tiles; leaving it shows the new display.
        if (studentPageShown() && !m_board->isGroupView() && boardMode() == 0) {
            if (m_dm->settings.showScore == 1)
                m_dm->RecalcTotalScores();
            m_board->applyScoreDisplay(m_dm->settings.showScore);
        }
        break;
    case dpmsg::kOpenTarget: {
        const QString code = dpmsg::TWindowMessage(message, wParam, lParam).codeText();
        if (wParam == 0 && !m_board->isGroupView()) {
            if (TFrameStudentPanel* tile = m_board->studentTile(code))
                m_board->EvaluateTile(tile);
        } else if (wParam == 1 && m_board->isGroupView()) {
            if (TFrameGroupPanel* tile = m_board->groupTile(code))
                m_board->GroupTileClick(tile);
        }
        break;
    }
    case dpmsg::kSyncView:
        if (m_board->isBuilding()) {
            // Not inside a build: the switch comes when the tiles are there, so that the view
            // buttons and the view stay in step.
            QTimer::singleShot(50, this, [this, wParam] { handleMessage(dpmsg::kSyncView, wParam, 0); });
            break;
        }
        if (wParam == 0 && !m_board->btnStudent->isChecked()) {
            m_board->btnStudent->setChecked(true);
            m_board->SwitchBoardView(m_board->btnStudent);
        } else if (wParam == 1 && !m_board->btnGroup->isChecked()) {
            m_board->btnGroup->setChecked(true);
            m_board->SwitchBoardView(m_board->btnGroup);
        }
        break;
    default:
        break;
    }
}

bool TfrmDPMain::event(QEvent* event)
{
    const int type = int(event->type());
    if (type == dpmsg::kSecondCopy)
        return true;
    if (type >= dpmsg::kScoreDisplay && type <= dpmsg::kSyncView) {
        if (auto* message = dynamic_cast<dpmsg::TWindowMessage*>(event))
            handleMessage(type, message->wParam(), message->lParam());
        else
            handleMessage(type, 0, 0);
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

void TfrmDPMain::placeTitleImages()
{
    const int w = width();
    imgClose->move(w - imgClose->width() - 10, imgClose->y());
    ImgMax->move(imgClose->x() - ImgMax->width() - 5, ImgMax->y());
    imgMin->move(ImgMax->x() - imgMin->width() - 5, imgMin->y());
    imgSystemMenu->move(imgMin->x() - imgSystemMenu->width() - 5, imgSystemMenu->y());
    LabelUserInfo->adjustSize();
    LabelUserInfo->move(imgSystemMenu->x() - LabelUserInfo->width() - 10, LabelUserInfo->y());
    ImgUser->move(LabelUserInfo->x() - ImgUser->width() - 5, ImgUser->y());
}

void TfrmDPMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (QLayout* l = layout())
        l->activate();
    placeTitleImages();
    centreNavTitle();
    labSupport->move((RzPanel1->width() - labSupport->width()) / 2, 9);
    labWebsite->move(RzPanel1->width() - labWebsite->width() - 12, 9);
    if (m_board)
        m_board->placeBarButtons(pnlTitle->width());
    Tdm::RoundWindow(this, width(), height(), 8, 8);
}

bool TfrmDPMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        if (watched == pageOptions)
            placeNavigation(pnlButtom, pageOptions, labNavTitle);
        else if (watched->parent() == tsTools)
            packToolButtons(tsTools);
    }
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
    if (trayIcon) {
        setWindowState(windowState() | Qt::WindowMinimized);
        hide();
    } else {
        showMinimized();
    }
}

void TfrmDPMain::RestoreFromTray()
{
    show();
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    showNormal();
    raise();
    activateWindow();
}

void TfrmDPMain::ToggleMaximize()
{
    if (windowState() == Qt::WindowNoState)
        showMaximized();
    else
        showNormal();
    if (QLayout* l = layout())
        l->activate();
    Tdm::RoundWindow(this, width(), height(), 8, 8);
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
    if (m_activated || m_activating || !m_dm)
        return;
    m_activating = true;
    auto done = qScopeGuard([this] { m_activating = false; });
    if (QScreen* screen = this->screen())
        move(x(), screen->geometry().top());

    Status status;
    {
        ShowWaiting(this, QStringLiteral("正在读取我的班级列表......"));
        auto hide = qScopeGuard([] { HideWait(); });
        status = m_dm->LoadSchoolData();
        if (status) {
            m_dm->LoadParams();
            QString user = GetUserName();
            if (GetUserType() == 0)
                user += QStringLiteral("老师 欢迎您");
            LabelUserInfo->setText(user);
            placeTitleImages();
            status = m_classPage->BuildClassList();
        }
        if (status) {
            m_classPage->LayoutClassList(260, 120);
            showToolsStrip(false);
            ReportClientInfo(m_version);
        }
    }
    if (!status) {
        // The activation that follows closing the error box must not start the same failure
        // again at once; the next one does.
        m_skipActivation = true;
        ShowApplicationError(status.error());
        return;
    }
    m_activated = true;
    // Evaluations a dead server or a closed program left waiting go now.
    (void)m_dm->SendPendingRecords(true);
    showPendingCount(m_dm->PendingRecordCount());
    if (const Status opened = m_classPage->OpenLastClass(); !opened)
        ShowApplicationError(opened.error());
}

// ---- exit and account switch
// -------------------------------------------------------------------------------

void TfrmDPMain::Exit()
{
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
    QThread::msleep(200);
    m_env.startProgram(QCoreApplication::applicationFilePath(), {QStringLiteral("chguser")});
}
