#pragma once

#include <QWidget>

class QLabel;
class TClickLabel;

// The title strip at the top of the client's borderless dialogs: a title, a close image that
// closes the dialog, and dragging of the dialog by the strip.
class TFrameTitle : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameTitle(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;

    QLabel* LabelTitle = nullptr;
    TClickLabel* imgClose = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeTitle();
};
