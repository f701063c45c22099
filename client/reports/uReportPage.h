#pragma once

#include "uFrameKQRecord.h"
#include "uReportModel.h"
#include "uReportPeriod.h"
#include "uReportQuery.h"
#include "uReportTable.h"

#include <QDate>
#include <QList>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TRecordListBox;
class TReportChart;
class Tdm;

// The report page of the main window ("班级报表"): the period strip, the class view with its
// evaluation sheet and the attendance sheet, and the personal view. The page keeps no data of its
// own: every query replaces the period's records and rebuilds the views.
//
// The attendance sheet belongs to another library: the main window hands it over with
// setAttendanceSheet() and answers attendanceQueryRequested() by filling it for the period.
class TReportPage : public QWidget
{
    Q_OBJECT
public:
    // classKey gives the open class's key "year,grade,class".
    TReportPage(Tdm& dm, std::function<QString()> classKey, QWidget* parent = nullptr);
    ~TReportPage() override;

    // ---- the hook for the attendance sheet
    // Puts the attendance records sheet into the class view (sheet 1); the page owns it then.
    void setAttendanceSheet(QWidget* sheet);
    QWidget* attendanceSheet() const { return m_attendanceSheet; }
    // Rows of the attendance sheet for the export (first row: the column titles); unset, the
    // export has no attendance sheet.
    void setAttendanceExport(std::function<QList<QVariantList>()> rows);
    // The period shown now: the period word and the two dates as the pickers hold them.
    TReportPeriod shownPeriod() const;

    // ---- what the page does
    // "班级报表": the class view, both record-kind buttons, then "本周".
    void OpenPage();
    // A period item: both pickers, the period word, then the query step.
    void RunPeriod(TReportPeriodKind kind);
    // "筛选".
    void Query();
    // The tabs "班级表现" (0) and "个人表现" (1).
    void ShowView(int index);
    int shownView() const;
    // The record kinds "点评记录" (0) and "考勤记录" (1).
    void ChooseRecordKind(int kind);
    int recordKind() const;

    // Today as the period items see it; the clock's date unless a test sets another.
    std::function<QDate()> today;

    // How long the last query step took: the remote read of the period's sums (or records), the
    // read of the first item's records for the class view's record list, and the building of
    // both views (the benchmark reports them apart).
    struct QueryTimings
    {
        double readMs = 0;
        double detailMs = 0;
        double buildMs = 0;
        double buildCpuMs = 0; // the process's CPU time for the build: without waits for a core
    };
    QueryTimings lastQueryTimings() const { return m_timings; }

    // ---- results (the views show these; export and print use them too)
    // The rows the views are built from: the period's records summed per item, kind and object,
    // or, from a server without the summed read, every record.
    const QList<TDPReportRecord>& reportRows() const { return m_rows; }
    bool summarised() const { return m_summarised; }
    // How many records the period holds.
    int recordCount() const;
    // The records the two record lists show.
    const QList<TDPReportRecord>& classRecordLines() const { return m_classLines; }
    const QList<TDPReportRecord>& personRecordLines() const { return m_personLines; }
    const TDPReport& classReport() const { return m_classReport; }
    const QList<TPersonRow>& personRows() const { return m_personRows; }
    // The person view's student (code) and its report.
    QString personShown() const { return m_personCode; }
    const TDPReport& personReport() const { return m_personReport; }
    // Whether the person list's row (in its current order) is drawn highlighted.
    bool personRowHighlighted(int row) const;

    // ---- export and print
    // Writes the views to a .xlsx workbook or, for any other extension, the shown view to a
    // UTF-8 CSV file with a byte-order mark. The error says why nothing was written.
    QString exportTo(const QString& path);
    // Prints the class report and the personal list, one A4 page each, to a PDF file.
    QString printToPdf(const QString& path);
    // "打印": the print dialog, then the two pages.
    void Print();

    // ---- parts (names as the designs give them)
    QWidget* pnlStrip = nullptr;
    QToolButton* mbDate = nullptr;
    QMenu* pmDateMenu = nullptr;
    QDateEdit* dFrom = nullptr;
    QDateEdit* dTo = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnReportDP = nullptr;
    QPushButton* btnReportKQ = nullptr;
    QAbstractButton* tabClass = nullptr;
    QAbstractButton* tabPerson = nullptr;
    QStackedWidget* pageReport = nullptr;
    QStackedWidget* pcClassReport = nullptr;
    QWidget* tsDPReport = nullptr;
    QWidget* tsKQReport = nullptr;
    QWidget* tsPersonReport = nullptr;
    TReportChart* DPClassChart = nullptr;
    QTreeWidget* tvDPTypeList = nullptr;
    TRecordListBox* SBDPClassDetail = nullptr;
    TReportChart* DPPersonChart = nullptr;
    QWidget* pnlPersonItems = nullptr;
    QTreeWidget* tvPersonTypeList = nullptr;
    TRecordListBox* SBDPPersonDetail = nullptr;
    QWidget* pnlPersonRight = nullptr;
    QLineEdit* edtSearch = nullptr;
    QComboBox* cbPersonFindItem = nullptr;
    QComboBox* cbPersonFindComp = nullptr;
    QLineEdit* edtPersonFindValue = nullptr;
    QTreeWidget* lvStudentList = nullptr;

    // The no-data notice ("Label_Msg") of a sheet, null when it has none.
    static QLabel* noDataNotice(QWidget* sheet);

signals:
    // The query step with "考勤记录" down: fill the attendance sheet for the period.
    void attendanceQueryRequested(const TReportPeriod& period);
    // The period shown changed (a period item, or "筛选" with dates edited by hand).
    void periodChanged(const TReportPeriod& period);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStrip();
    void buildClassView();
    void buildPersonView();
    void setPeriodWord(const QString& word);

    // The query step under the waiting indicator; a failed read leaves its text in *failure.
    void runQuery(QString* failure);
    void showEvaluationViews(bool withData);
    void BuildClassDPReport();
    void DPTypeListChange();
    void BuildPersonList();
    void fillPersonList();
    void showPerson(QTreeWidgetItem* row);
    void PersonTypeListChange();
    void StudentListColumnClick(int column);
    void RepaintPersonList();
    void SearchStudent();
    void DeleteDPRecord(qint64 recordId, const TDPRecordFilter& list);

    // The records of a record list: read from the server into cdsDPTemp (where a deletion finds
    // them), or taken from every record when the query read them all. The error says why not.
    Status loadRecordLines(const TDPRecordFilter& filter, QList<TDPReportRecord>* lines);
    void failedList(const QString& error);

    // The tables of the export: every view, or only the one shown; records: every record of the
    // period.
    QList<TReportTable> exportTables(bool shownOnly, const QList<TDPReportRecord>& records) const;
    void printPages(QPrinter& printer);

    TReportStudent studentOf(const QString& code) const;
    std::function<TRecordLineText(int)> dpLineText(const QList<TDPReportRecord>* lines) const;
    void showNoDataNotice(QWidget* sheet, const QString& text);
    void removeNoDataNotice(QWidget* sheet);

    Tdm& m_dm;
    std::function<QString()> m_classKey;
    QWidget* m_attendanceSheet = nullptr;
    std::function<QList<QVariantList>()> m_attendanceExport;

    QString m_periodWord;
    // What the last query read: the class and dates (the record lists read with them), the rows.
    QString m_queryClass;
    QDate m_queryFrom;
    QDate m_queryTo;
    QList<TDPReportRecord> m_rows;
    bool m_summarised = false;
    // The record lists' records and filters, and what cdsDPTemp holds now.
    QList<TDPReportRecord> m_classLines;
    QList<TDPReportRecord> m_personLines;
    TDPRecordFilter m_classFilter;
    TDPRecordFilter m_personFilter;
    std::optional<TDPRecordFilter> m_tempHolds;
    // Inside the query step a failed list read goes to its failure, not to a box of its own.
    QString* m_queryFailure = nullptr;
    TDPReport m_classReport;
    QList<TPersonRow> m_personRows;
    QList<TReportStudent> m_students;
    QString m_personCode;
    QString m_personGroup;
    TDPReport m_personReport;
    bool m_classListBuilding = false;
    bool m_personItemsBuilding = false;
    bool m_personListBuilt = false;
    int m_sortColumn = 0;
    bool m_sortDescending = false;
    bool m_hasData = false;
    QueryTimings m_timings;
};
