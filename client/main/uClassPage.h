#pragma once

#include "result.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class TFrameClassPanel;
class TFrameGradePanel;
class TMainHost;
class Tdm;

// The class page: one heading per grade and one card per class the teacher may open. Opening a
// card loads the class and builds the board; the last class opened is opened again at start.
class TClassPage : public QWidget
{
    Q_OBJECT
public:
    TClassPage(Tdm& dm, TMainHost& host, QWidget* parent = nullptr);

    // Builds the headings and cards (once, at the main window's first activation).
    Status BuildClassList();
    // Places headings and cards by the column rule for cards of w x h.
    void LayoutClassList(int w, int h);
    // Opens the class of a card (or of one of its controls).
    // A failed read is returned (after the waiting indicator closed) for the caller to show.
    Status OpenClass(QWidget* control);
    Status OpenLastClass();
    void BackToClassList();

    // Sequence number of the open class's card (the scroll box's tag); -1 while opening or none.
    int openClassIndex() const;
    QList<TFrameClassPanel*> cards() const;
    QList<TFrameGradePanel*> headings() const;
    TFrameClassPanel* cardByKey(const QString& classKey) const;
    // Scrolls the list by one line (negative: down).
    void scrollByWheel(int delta);

    QScrollArea* ScrollBoxClasses = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOpenClassIndex(int index);
    void resetNavigation();
    // Overwrites every student's sNo with the upper-case initials of the name.
    void writeNameKeys();

    Tdm& m_dm;
    TMainHost& m_host;
    QWidget* m_container = nullptr;
    QList<QWidget*> m_controls; // headings and cards in creation order
    bool m_opening = false;
};
