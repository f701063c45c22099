#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class TKQDeleteButton;
class TKQGrid;
class TFrameKQRecord;
class Tdm;

// The attendance records sheet ("考勤记录") of the report page: on the left the records of the
// period under their day headings, on the right the grid of every student with the state the
// selected record gives him or her. A double click on a cell changes one student's state on the
// server; the delete button of a line deletes its record.
class TKQSheet : public QWidget
{
    Q_OBJECT
public:
    // images24: the main window's 24 x 24 image list, state pictures first (read when drawn).
    TKQSheet(Tdm& dm, const QList<QPixmap>& images24, QWidget* parent = nullptr);

    // The class ("year,grade,class") and the days shown: from `first` up to, not including,
    // `dayAfterLast`.
    void setPeriod(const QString& classKey, const QDate& first, const QDate& dayAfterLast);
    // Reads the period's records with all their details and shows them, or the notice
    // "没有考勤记录！". False when the read failed (its error box is shown).
    bool Query();
    // Rebuilds the list from cdsKQInfo / cdsKQDetail (at least one record) and selects the first.
    void BuildKQList();
    // Shows the record of the line in the grid; nothing when it is the selected one already.
    void SelectRecord(TFrameKQRecord* line);
    // The double click: gives the student of the remembered cell the state of its column.
    // True when the server took a change.
    bool ChangeSelectedCell();
    // The delete button: asks, deletes the record and reads the period again.
    bool DeleteRecord(int recordId);
    // The export's rows: column titles, then one row per lesson and student with the state word
    // (the students of the class in their order), then one summary row per student.
    QList<QVariantList> exportRows() const;
    // The page's own query step runs instead of Query() after a deletion, when set.
    std::function<void()> queryAgain;

    // ---- what the sheet shows
    QList<QLabel*> dayHeadings() const;
    QList<TFrameKQRecord*> recordLines() const;
    TFrameKQRecord* selectedLine() const;
    // The state of the grid's student row (from 1), -1 outside the rows; its student's code.
    int stateAtRow(int row) const;
    QString studentAtRow(int row) const;

    QScrollArea* SBKQList = nullptr;
    QWidget* pnlKQGrid = nullptr;
    QLabel* LabelKQYCNum = nullptr;
    QLabel* labNoKQ = nullptr;
    TKQGrid* KQGrid = nullptr;
    TKQDeleteButton* frameDelete = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row
    {
        qint64 kqId = 0;
        QString code;
        int state = 0;
    };

    void clearList();
    void showSelected(TFrameKQRecord* line, bool selected);
    void showNoData(bool noData);
    void drawCell(QPainter& painter, const QRect& cell, int column, int row) const;
    void takeWorkingRows();
    QString totalsOf(qint64 recordId);
    void setCaption(const QString& totals);
    void placeGrid();

    Tdm& m_dm;
    const QList<QPixmap>& m_images;
    QWidget* m_list = nullptr;
    QString m_classKey;
    QDate m_first;
    QDate m_dayAfter;
    struct Lesson
    {
        qint64 id = 0;
        QString day;
        QString time;
        QString teacher;
    };

    QHash<QString, QString> m_names;             // student code -> name
    QStringList m_students;                      // the class's student codes in the students' order
    QList<Lesson> m_lessons;                     // the records shown, as the export writes them
    QHash<qint64, QHash<QString, int>> m_states; // record -> student -> stored state
    QList<Row> m_rows;                           // cdsTemp's rows as the grid draws them
};
