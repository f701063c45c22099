#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class TClickLabel;

// A tile of the group view: the group's picture, name and member count, and its praise and
// needs-improvement badges. The add-group tile is the same frame without badges and check.
class TFrameGroupPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 132;
    // Under the badges (94 + 14).
    static constexpr int kNameTop = 109;

    explicit TFrameGroupPanel(QWidget* parent = nullptr);

    QString groupId() const;
    // Bare group name (the name label's hint).
    QString groupName() const;

    void SetSelectMode(bool selecting);
    void SetScores(int praise, int improvement);
    // Only the points are changed here; counting members and the group rule are the board's.
    void addToBadge(const QString& itemType, int points);
    int praise() const;
    int improvement() const;
    bool checked() const;

    std::function<void(QObject* sender)> onCheck;
    // The add-group tile reacts to its picture and name only.
    bool bodyClickable = true;

    TClickLabel* ImageGroup = nullptr;
    QLabel* LabelBY = nullptr;
    QLabel* LabelPP = nullptr;
    TClickLabel* labelGroupName = nullptr;
    TClickLabel* ImageCheck = nullptr;

signals:
    // A click on the tile, its picture or its name label.
    void tileClicked(TFrameGroupPanel* tile);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void checkClicked();
    void setBadge(QLabel* label, int value);
    bool m_down = false;
};
