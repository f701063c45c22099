#pragma once

#include <QPixmap>
#include <QWidget>

class TClickLabel;

// A button of the main window's tools strip: a 49 x 49 picture over a caption. Hovering the
// picture or the caption lights the picture up inside its circle.
class TFrameButton : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameButton(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const;
    void setPicture(const QPixmap& picture);
    // "班级列表" reacts to its frame and picture only.
    void setCaptionClickable(bool clickable) { m_captionClickable = clickable; }
    bool highlighted() const { return m_highlighted; }

    // The highlighted copy of a picture shown while hovered.
    static QPixmap highlightedPicture(const QPixmap& picture);

    TClickLabel* ImageButton = nullptr;
    TClickLabel* LabelButton = nullptr;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void highlight(bool on);

    QPixmap m_saved;
    bool m_highlighted = false;
    bool m_captionClickable = true;
    bool m_down = false;
};
