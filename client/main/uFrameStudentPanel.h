#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class TClickLabel;

// A tile of the board: the student's photo on its background, name and class number, the
// praise, needs-improvement and total badges, and a check image for the selection and
// attendance views. The whole-class tile is the same frame with the code "ALL".
class TFrameStudentPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDesignSize = 200;

    explicit TFrameStudentPanel(QWidget* parent = nullptr);

    // Name label: the name, with "(class number)" when there is one; its hint is the code.
    void setStudent(const QString& name, const QString& code, const QString& classNo);
    QString studentCode() const;

    void ShowNormalView(int scoreDisplay);
    void ShowAttendanceView();
    void ShowSelectionView();
    int viewMarker() const;
    // 0: praise and needs-improvement shown, 1: total only, else none.
    void ApplyScoreDisplay(int scoreDisplay);
    void SetScores(int praise, int improvement);
    // "+" grows the praise, anything else the needs-improvement points (already negative).
    void AddPoints(const QString& itemType, int value);
    int praise() const;
    int improvement() const;
    int total() const;

    // Scales the tile from its current size to newSize (the square the layout gives it), then
    // sets the badge places, the check image size and the fonts of a tile of that size.
    void scaleTo(int newSize, int nameFontPoints);
    int tileSize() const { return m_size; }

    bool checked() const;
    // Called after every change of the check mark, with the check image as sender.
    std::function<void(QObject* sender)> onCheck;

    QLabel* LabelStudentName = nullptr;
    QWidget* PanelStudentBG = nullptr;
    QLabel* ImageBG = nullptr;
    TClickLabel* ImageStudent = nullptr;
    QLabel* LabelBY = nullptr;
    QLabel* LabelPP = nullptr;
    QLabel* LabelTotal = nullptr;
    TClickLabel* ImageCheck = nullptr;

signals:
    // A click on the tile, its photo or its name.
    void tileClicked(TFrameStudentPanel* tile);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void checkClicked();
    void setBadge(QLabel* label, int value);
    void placeChildren();

    void fitBadges();

    QRect m_byPlace;
    QRect m_ppPlace;
    QRect m_totalPlace;
    int m_size = kDesignSize;
    int m_nameFontPx = 19;
    bool m_down = false;
};
