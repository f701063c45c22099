#pragma once

#include <QWidget>

class QLabel;

// The status bar of the main window: the client's version, the count of evaluations waiting for
// the server, the maker's support line in the middle and its web address at the right.
class TMainStatusBar : public QWidget
{
    Q_OBJECT
public:
    // version: the client's ProductVersion.
    explicit TMainStatusBar(const QString& version, QWidget* parent = nullptr);

    // Evaluations given but not yet stored on the server; nothing shown when none wait.
    void showPendingCount(int count);
    // Centres the support line and puts the address at the right; run on every resize.
    void placeLabels();

    QLabel* labVersion = nullptr;
    QLabel* labSupport = nullptr;
    QLabel* labWebsite = nullptr;
    QLabel* labPending = nullptr; // "3 条点评待上传"
};
