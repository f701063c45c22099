#pragma once

#include <QObject>

class TMainHost;
class Tdm;

// The window messages between the board and the other windows of the client: the score display
// changed (5200), the honour roll asks to evaluate a student or group (5201), and the two views
// are kept in step with the honour roll (5203, both ways); the honour roll hears of every
// evaluated target (5202).
class TBoardMessages : public QObject
{
    Q_OBJECT
public:
    TBoardMessages(Tdm& dm, TMainHost& host, QObject* parent = nullptr);

    // A message that reached the main window.
    void handleMessage(int message, qintptr wParam, qintptr lParam);
    // Tells the honour-roll window which view the board shows.
    void SyncHonourRollView();
    // Tells the honour-roll window that a student, the class ("ALL") or a group was evaluated.
    void NotifyHonourRoll(const QString& code);

private:
    Tdm& m_dm;
    TMainHost& m_host;
};
