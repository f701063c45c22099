#pragma once

#include "skin.h"
#include "updatersettings.h"
#include "versioncheck.h"

#include <QBuffer>
#include <QPoint>
#include <QWidget>

#include <memory>

class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class UpdateRun;

// The updater's window: fetches the version list (page 0), offers the newer versions (page 1),
// runs the update with its progress on page 0, and shows the outcome (page 2). With "/DOWN" it
// runs unattended: it updates as soon as a newer version is found and then quits.
class TfrmUpdate : public QWidget
{
    Q_OBJECT
public:
    // appDir: the application folder (the updater's own); downMode: the "/DOWN" argument.
    TfrmUpdate(const QString& appDir, bool downMode, QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    // Whether the command-line arguments (without the program) ask for the unattended mode.
    static bool isDownArgument(const QStringList& arguments);

    int currentPage() const;
    // Whether the first version check has ended (whatever it found).
    bool versionChecked() const { return m_versionChecked; }
    QString resultMessage() const;
    // The result of the last run (UpdateRun::Result), -1 before one.
    int runResult() const { return m_runResult; }

    // Start, cancel and background: the buttons' actions.
    void btnUpdateClick();
    void btnCancelClick();
    void btnUpBackClick();

signals:
    // The updater is done and the application should quit (after starting CurApp).
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void applySkin();
    void formActivate();
    void showVersions();
    void setDownFile(const QString& text);
    void endRun(int result);
    void quitAndRestart();

    UpdaterSettings m_settings;
    VersionCheck m_check;
    bool m_downMode;
    bool m_firstActivation = true;
    bool m_versionChecked = false;
    bool m_downloading = false;
    bool m_cancelled = false;
    bool m_closeAfterRun = false;
    bool m_quitting = false;
    int m_runResult = -1;
    QString m_installed;
    QString m_runMessage;
    Skin m_skin;
    UpdateRun* m_run = nullptr; // lives while a run is in progress

    // Title dragging.
    bool m_dragging = false;
    QPoint m_dragStart;

    QWidget* pnlTitle = nullptr;
    QLabel* ImageLogo = nullptr;
    QLabel* RzLabel2 = nullptr;
    QPushButton* btnUpBack = nullptr;
    QPushButton* BmpBtnClose = nullptr;
    QStackedWidget* cxPageControl1 = nullptr;
    QLabel* labLoadCaption = nullptr;
    QLabel* ImageLoading = nullptr;
    QLabel* labDownFile = nullptr;
    QProgressBar* progStatus = nullptr;
    QProgressBar* progMainStatus = nullptr;
    QPushButton* btnCancel = nullptr;
    QTableWidget* gridVersions = nullptr;
    QLabel* labVersion = nullptr;
    QPushButton* btnUpdate = nullptr;
    QLabel* RzLabelMsg = nullptr;
    QPushButton* btnClose = nullptr;
    QSystemTrayIcon* TrayIconUpdate = nullptr;
    QTimer* m_trayAnimation = nullptr;
    int m_trayFrame = 0;
    QBuffer m_loadingData;
    QMovie* m_loadingMovie = nullptr;
};
