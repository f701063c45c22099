#pragma once

#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>

class QLabel;
class TClickLabel;

// One line of a report list (evaluation or attendance records): a top text with what happened
// and a bottom text with when and by whom. Its tag is the identifier of the record it shows.
class TFrameKQRecord : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 265;
    static constexpr int kHeight = 42;

    explicit TFrameKQRecord(QWidget* parent = nullptr);

    void setRecord(qint64 recordId, const QString& top, const QString& bottom);
    qint64 recordId() const { return m_recordId; }
    // The chosen line of a list that selects records (the attendance list) is drawn in the
    // selection colour.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QLabel* LabelTotalInfo = nullptr;
    QLabel* txtCreater = nullptr;

signals:
    // The pointer entered the line or one of its texts.
    void hovered(TFrameKQRecord* line);
    // A click on the line or one of its texts.
    void clicked(TFrameKQRecord* line);

protected:
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 m_recordId = 0;
    bool m_selected = false;
};

// The delete button of a report list ("frameDelete", 25 × 25, holding the picture "imgDelete"):
// one per list, created hidden; showOn() moves it to a line's top right corner and takes the
// line's record as its tag. Lists that place their own lines (with headings between them) use it
// directly; TRecordListBox uses it for its lines.
class TRecordDeleteButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 25;

    // parent: the widget that holds the lines.
    explicit TRecordDeleteButton(QWidget* parent);

    void showOn(TFrameKQRecord* line);
    qint64 recordId() const { return m_recordId; }
    QLabel* imgDelete = nullptr;

signals:
    void deleteClicked(qint64 recordId);

private:
    qint64 m_recordId = 0;
};

// The two texts of a record line.
struct TRecordLineText
{
    QString top;
    QString bottom;
};

// A report's record list (a 314-wide scroll box in the report designs): record lines at left 20
// and top 5 + 42 × i, and one delete button that moves to the line under the pointer. The list
// knows how many lines it has and asks for a line's texts only when that line comes into view, so
// a period of a hundred thousand records costs as much as the few lines on screen.
class TRecordListBox : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kLeft = 20;
    static constexpr int kTop = 5;
    static constexpr int kPitch = 42;

    // linePrefix names the lines ("frameDpRecord_" + i).
    explicit TRecordListBox(const QString& linePrefix, QWidget* parent = nullptr);

    // Replaces the lines: one per record identifier; text(i) gives line i's texts. Hides the
    // delete button and scrolls to the top.
    void setLines(QList<qint64> recordIds, std::function<TRecordLineText(int)> text);
    // Frees every line (the list shows nothing).
    void clearLines();
    // Shows the delete button on hover from now on (until the next setLines or clearLines).
    void addDeleteButton();

    int lineCount() const { return int(m_ids.size()); }
    qint64 lineRecordId(int index) const { return m_ids.value(index); }
    TRecordLineText lineText(int index) const;
    // The line widget of a line in view (scrolls it into view first); null for a bad index.
    TFrameKQRecord* showLine(int index);
    // The lines currently built (those in view).
    QList<TFrameKQRecord*> builtLines() const;

    // The delete button ("frameDelete" with the picture "imgDelete"); its tag is the record of
    // the line it was last shown on.
    TRecordDeleteButton* deleteButton() const { return m_deleteFrame; }
    qint64 deleteButtonRecordId() const { return m_deleteFrame->recordId(); }

signals:
    void deleteClicked(qint64 recordId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutLines();
    void showDeleteOn(TFrameKQRecord* line);

    QString m_prefix;
    QWidget* m_content = nullptr;
    TRecordDeleteButton* m_deleteFrame = nullptr;
    QList<TFrameKQRecord*> m_pool;
    QList<qint64> m_ids;
    std::function<TRecordLineText(int)> m_text;
    bool m_deleteEnabled = false;
};
