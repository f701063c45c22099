#pragma once

#include "uDPDialog.h"

#include <QHash>
#include <QPixmap>

#include <memory>

class QLabel;
class QMediaPlayer;
class QAudioOutput;
class QPushButton;
class TRollCallDraw;
class Tdm;

// The roll-call music: "dm.mp3" in the application folder, played while a draw runs. A missing
// or unplayable file, or a machine without sound, leaves the draw silent.
class TRollCallMusic
{
public:
    TRollCallMusic();
    ~TRollCallMusic();
    TRollCallMusic(const TRollCallMusic&) = delete;
    TRollCallMusic& operator=(const TRollCallMusic&) = delete;

    void play(const QString& path);
    void stop();
    // True between play() of an existing file and stop().
    bool started() const { return m_started; }

private:
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    bool m_started = false;
};

// The roll call "随机抽选": picks a student of the open class, or one of its groups in the group
// view, with music and flashing names and photos. "发送点评" ends it with the pick.
class TfrmRange : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 575;
    static constexpr int kHeight = 357;

    // classKey "year,grade,class" of the open class (empty or short when none is open).
    TfrmRange(Tdm& dm, const QString& classKey, bool groupMode, QWidget* parent = nullptr);
    ~TfrmRange() override;

    // The picked student's code or group's ID; empty before a pick.
    QString pick() const;
    QString shownName() const;
    // "pick,name" after "发送点评", else empty.
    QString resultText() const;

    // "再抽一次" and the first showing.
    void Draw();
    // "停止".
    void StopDraw();
    // Candidates of this opening: students of the class, or its groups.
    int candidateCount() const;
    TRollCallDraw* draw() const { return m_draw; }
    const TRollCallMusic& music() const { return m_music; }

    QLabel* Image1 = nullptr;
    QLabel* labName = nullptr;
    QWidget* pnlBottom = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnRange = nullptr;
    QPushButton* btnSend = nullptr;

public slots:
    void reject() override;

protected:
    void FirstActivation() override;
    void done(int result) override;

private:
    void showCandidate(int index);
    void drawFinished(int index);
    void setDrawing(bool drawing);

    Tdm& m_dm;
    QString m_year;
    QString m_grade;
    QString m_classCode;
    bool m_groupMode = false;
    TRollCallDraw* m_draw = nullptr;
    TRollCallMusic m_music;
    QString m_previousFilter;
    bool m_previousFiltered = false;
    bool m_filterSet = false;
    bool m_closeAfterDraw = false;
    bool m_maskShown = false;
    QHash<int, QPixmap> m_pictures; // by candidate, so a flash does not decode a photo again
};

// Runs the roll call modally over the main window. Returns "pick,name" when the teacher chose
// "发送点评", otherwise the empty text.
QString RunRollCall(Tdm& dm, const QString& classKey, bool groupMode);
