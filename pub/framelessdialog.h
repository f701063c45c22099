#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPoint>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace pubui {

// Keeps a top-level window of the library above its owner's window without making it a child.
void stayAboveOwner(QWidget* window, QWidget* owner);

// The close mark of a title strip: a white cross that lights up under the mouse.
class CloseButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {25, 25}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hover = false;
};

// The 36 px title strip at the top of every window of the library. Pressing and moving the mouse
// on it drags the window; the close mark rejects the dialog (modal result 2).
class TitleStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TitleStrip(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    CloseButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_label;
    CloseButton* m_close;
    bool m_dragging = false;
    QPoint m_pressOffset;
};

// A borderless modal dialog with rounded corners, a title strip, a white body and an optional
// bottom bar for the buttons. Accept is modal result 1, reject (close mark, Esc) is 2.
class FramelessDialog : public QDialog
{
    Q_OBJECT
public:
    FramelessDialog(QWidget* owner, const QString& title);

    TitleStrip* titleStrip() const { return m_title; }
    QWidget* body() const { return m_body; }
    // The bottom bar's layout; the bar is created on first use.
    QHBoxLayout* buttonBar();

    // Shows the dialog modally, centred over its owner, and returns 1 (accepted) or 2.
    int execModal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void centreOverOwner();

    QPointer<QWidget> m_owner;
    TitleStrip* m_title;
    QWidget* m_body;
    QWidget* m_bar = nullptr;
    QHBoxLayout* m_barLayout = nullptr;
    QVBoxLayout* m_layout;
    bool m_placed = false;
};

} // namespace pubui
