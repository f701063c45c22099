#pragma once

#include <QWidget>

class QLabel;

// One entry of the honour roll: medal, name and the score on a blue ellipse, 235 x 42. The name
// label carries the entry's key (student code or group ID) in its hint.
class TFrameOrderPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 235;
    static constexpr int kHeight = 42;

    explicit TFrameOrderPanel(QWidget* parent = nullptr);

    void setEntry(const QString& key, const QString& name);
    QString key() const;
    QString name() const;
    void setScoreText(const QString& text);
    QString scoreText() const;
    // 0 gold, 1 silver, 2 bronze; anything else shows no medal.
    void setMedal(int level);
    int medal() const { return m_medal; }
    // The hover mark: the selection colour instead of the page colour.
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }

    QLabel* imgMedal = nullptr;
    QLabel* labName = nullptr;
    QLabel* labScore = nullptr;

signals:
    void clicked(TFrameOrderPanel* panel);
    void hovered(TFrameOrderPanel* panel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    int m_medal = -1;
    bool m_highlighted = false;
    bool m_down = false;
};

// The score text of an entry: "+" and the score above 0, else the plain number ("0", "-3").
QString OrderScoreText(int score);
