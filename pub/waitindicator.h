#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace pubui {

// The turning mark of the waiting indicator.
class BusyMark : public QWidget
{
    Q_OBJECT
public:
    explicit BusyMark(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }
    int angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A small borderless window with a turning mark and a text, centred over its owner.
class WaitIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit WaitIndicator(QWidget* owner);
    void setText(const QString& text);
    QString text() const { return m_label->text(); }
    // Places it over the owner (or the screen) and shows it, painted before this returns even
    // when the caller goes on to block the user-interface thread.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_owner;
    BusyMark* m_mark;
    QLabel* m_label;
};

// ShowWaiting/HideWait pairs may nest: the indicator stays while any pair is open and shows the
// text of the innermost one. A HideWait without a matching ShowWaiting does nothing.
class WaitingStack
{
public:
    static WaitingStack& instance();
    void push(QWidget* owner, const QString& text);
    void pop();
    int depth() const { return int(m_texts.size()); }
    WaitIndicator* indicator() const { return m_indicator; }

private:
    QList<QString> m_texts;
    QPointer<WaitIndicator> m_indicator;
};

} // namespace pubui
