#pragma once

#include "uMainHost.h"

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class TBoardMessages;
class TClassPage;
class TReportPage;
class TFrameButton;
class TKQSheet;
class TKQTaking;
class TMainMenus;
class TMainStatusBar;
class TMainTitleBar;
class TSelectionStrip;
class TStudentBoard;
class Tdm;

// What the main window reaches outside the process. The defaults are the real ones; tests
// replace them.
struct TMainWindowEnvironment
{
    // Ends the application (the message loop returns).
    std::function<void()> terminate;
    // Starts a program with arguments, detached.
    std::function<void(const QString& program, const QStringList& arguments)> startProgram;
    // Uses the system tray when one exists.
    bool useTray = true;
};

// The main window: a borderless shell with its own title bar, the tools strip and navigation
// title, the class page, the student page with the board, the report page and the status bar.
// It owns the data module and wires the pages together; the pages own their own parts.
class TfrmDPMain : public QWidget, public TMainHost
{
    Q_OBJECT
public:
    explicit TfrmDPMain(QWidget* parent = nullptr);
    explicit TfrmDPMain(TMainWindowEnvironment environment, QWidget* parent = nullptr);
    ~TfrmDPMain() override;

    Tdm* dm() const { return m_dm.get(); }
    TClassPage* classPage() const { return m_classPage; }
    TSelectionStrip* selectionStrip() const { return m_selection; }
    TKQTaking* attendance() const { return m_attendance; }
    TKQSheet* attendanceSheet() const { return m_attendanceSheet; }
    TReportPage* reportPage() const { return m_reportPage; }
    bool firstActivationDone() const { return m_activated; }

    // ---- commands
    void Exit();       // asks, signs out, ends the application
    void ChangeUser(); // asks, logs, signs out, ends and starts a new copy with "chguser"
    void TrayQuit();   // signs out and ends without asking
    void MinimizeToTray();
    void RestoreFromTray();
    void ToggleMaximize();
    void BackToClassList();

    // ---- TMainHost
    void setNavTitle(const QString& text) override;
    QString navTitle() const override;
    QString classKey() const override;
    void setClassKey(const QString& key) override;
    void showClassPage() override;
    void showStudentPage() override;
    bool classPageShown() const override;
    bool studentPageShown() const override;
    void showToolsStrip(bool show) override;
    TBoardMode boardMode() const override;
    void setBoardMode(TBoardMode mode) override;
    void setDownPictureVisible(bool visible) override;
    void setAttendanceButtonVisible(bool visible) override;
    void SyncHonourRollView() override;
    void NotifyHonourRoll(const QString& code) override;
    TStudentBoard* board() override { return m_board; }

    // ---- parts of the window (names as the design gives them)
    TMainTitleBar* pnlTitle = nullptr;
    QWidget* pnlButtom = nullptr;
    QStackedWidget* pageOptions = nullptr;
    QWidget* tsTools = nullptr;
    QWidget* tsMutiSelect = nullptr;
    QWidget* tsClassReport = nullptr;
    QLabel* labNavTitle = nullptr;
    QStackedWidget* pageList = nullptr;
    QWidget* TabSheetClass = nullptr;
    QWidget* TabSheetStudent = nullptr;
    QWidget* TabSheetReport = nullptr;
    TMainStatusBar* RzPanel1 = nullptr;
    TFrameButton* FrameButtonBack = nullptr;
    TFrameButton* FrameButtonReport = nullptr;
    TFrameButton* FrameButtonMuti = nullptr;
    TFrameButton* FrameButtonRange = nullptr;
    TFrameButton* FrameButtonKq = nullptr;
    TFrameButton* FrameButtonClear = nullptr;
    TFrameButton* FrameButtonTimer = nullptr;
    TFrameButton* FrameButtonOrder = nullptr;
    TFrameButton* FrameButtonBackStudents = nullptr;
    // The system menu and the tray.
    TMainMenus* menus = nullptr;
    // 24 x 24: the four attendance states, then the application icon.
    QList<QPixmap> ImageList24;

    static QString productVersion();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createWindow();
    void buildTitleBar();
    void buildNavigationArea();
    void buildPages();
    void buildMenus();
    void loadImages();
    void writeSound();
    void centreNavTitle();
    void FirstActivation();

    TMainWindowEnvironment m_env;
    std::unique_ptr<Tdm> m_dm;
    TClassPage* m_classPage = nullptr;
    TStudentBoard* m_board = nullptr;
    TBoardMessages* m_messages = nullptr;
    TSelectionStrip* m_selection = nullptr;
    TKQTaking* m_attendance = nullptr;
    TKQSheet* m_attendanceSheet = nullptr;
    TReportPage* m_reportPage = nullptr;
    QString m_version;
    bool m_activated = false;
    bool m_activating = false;
    bool m_skipActivation = false;
    bool m_shown = false;
    bool m_activationSeen = false;
};
