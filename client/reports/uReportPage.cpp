/*
 * Drives the report page's behaviour. A period item sets both date pickers and runs the query
 * step. For attendance, that step hands the period to the outside sheet by signal. For
 * evaluations, it reads the period's rows, stores them with the class and dates it used, and
 * rebuilds both views or shows no-data notices. Later record-list reads reuse the stored class and
 * dates, and m_tempHolds records which filter cdsDPTemp holds, so a deletion can make sure the
 * data module finds its record there. While the query step runs, m_queryFailure points at its
 * failure text, so list reads started by the view builders report into it instead of opening boxes
 * of their own.
 */
#include "uReportPage.h"

#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "ufrmMessage.h"
#include "uReportChart.h"
#include "uReportQuery.h"
#include "uWindowPieces.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <ctime>

// The page itself: the attendance hook, the period items, the query step, deleting a record and
// the no-data notices. The layout is built in uReportPageLayout.cpp, the evaluation views in
// uReportEvaluationViews.cpp.

namespace {

// The notices put on the evaluation sheets and on the attendance sheet when the period has nothing
// to show.
const QString kNoDPRecords = QStringLiteral("您还没有点评记录！");
const QString kNoKQRecords = QStringLiteral("没有考勤记录！");

} // namespace

// ---- the attendance hook -------------------------------------------------------------------------

void TReportPage::setAttendanceSheet(QWidget* sheet)
{
    // Handing over the sheet already in place would otherwise schedule the live sheet for
    // deletion.
    if (m_attendanceSheet == sheet)
        return;
    // The old sheet is deleted later rather than at once; handing over null drops the old sheet
    // and leaves the page with none.
    if (m_attendanceSheet)
        m_attendanceSheet->deleteLater();
    m_attendanceSheet = sheet;
    if (!sheet)
        return;
    // The notice shown while there was no sheet would otherwise stay on top of the new sheet.
    removeNoDataNotice(tsKQReport);
    sheet->setParent(tsKQReport);
    tsKQReport->layout()->addWidget(sheet);
    // With an attendance sheet the page starts on it, as the main window has it at start.
    ChooseRecordKind(1);
}

void TReportPage::setAttendanceExport(std::function<QList<QVariantList>()> rows)
{
    m_attendanceExport = std::move(rows);
}

TReportPeriod TReportPage::shownPeriod() const
{
    // The dates are read from the pickers as they stand, so hand edits count; the word is the last
    // one a period item set and may no longer describe them.
    return TReportPeriod{m_periodWord, dFrom->date(), dTo->date()};
}

// ---- page, period and query ----------------------------------------------------------------------

void TReportPage::setPeriodWord(const QString& word)
{
    m_periodWord = word;
    mbDate->setText(word);
}

void TReportPage::OpenPage()
{
    // Opening resets to the class view but leaves the chosen record kind as it was.
    ShowView(0);
    btnReportDP->setVisible(true);
    btnReportKQ->setVisible(true);
    RunPeriod(TReportPeriodKind::ThisWeek);
}

void TReportPage::RunPeriod(TReportPeriodKind kind)
{
    // A null today falls back to the clock; the pickers are set before Query so that shownPeriod
    // reads the new dates.
    const TReportPeriod period = ReportPeriodOn(kind, today ? today() : QDate::currentDate());
    dFrom->setDate(period.from);
    dTo->setDate(period.to);
    setPeriodWord(period.word);
    Query();
}

void TReportPage::ShowView(int index)
{
    tabClass->setChecked(index == 0);
    tabPerson->setChecked(index == 1);
    // The person view only shows evaluations, so the kind buttons hide. If attendance was chosen,
    // m_rows was not read for this period, so the page switches to evaluations and queries again.
    if (index == 1) {
        pageReport->setCurrentWidget(tsPersonReport);
        btnReportDP->setVisible(false);
        btnReportKQ->setVisible(false);
        if (recordKind() == 1) {
            ChooseRecordKind(0);
            Query();
        }
    } else {
        // Going back to the class view keeps evaluations chosen; it does not restore attendance.
        pageReport->setCurrentWidget(pcClassReport);
        btnReportDP->setVisible(true);
        btnReportKQ->setVisible(true);
    }
}

int TReportPage::shownView() const
{
    // Any current widget other than the person sheet counts as the class view.
    return pageReport->currentWidget() == tsPersonReport ? 1 : 0;
}

void TReportPage::ChooseRecordKind(int kind)
{
    btnReportDP->setChecked(kind == 0);
    btnReportKQ->setChecked(kind == 1);
    // Index 0 is tsDPReport and 1 is tsKQReport, in the order buildClassView added them; no query
    // runs here, so callers follow with Query.
    pcClassReport->setCurrentIndex(kind == 1 ? 1 : 0);
}

int TReportPage::recordKind() const
{
    // Only the attendance button decides, so a state with neither button checked reads as
    // evaluations.
    return btnReportKQ->isChecked() ? 1 : 0;
}

void TReportPage::Query()
{
    QString failure;
    {
        ShowWaiting(window(), QStringLiteral("正在初始化数据"));
        // The guard hides the indicator when runQuery returns or throws, before any error box
        // opens.
        const auto hide = qScopeGuard([] { HideWait(); });
        runQuery(&failure);
    }
    // The box comes once the waiting indicator is gone; the views keep what they showed.
    if (!failure.isEmpty())
        QuorixMsgBoxError(dpconst::kReadError + failure, window());
}

void TReportPage::runQuery(QString* failure)
{
    const TReportPeriod period = shownPeriod();
    // The signal goes out for both kinds, before either branch runs.
    emit periodChanged(period);
    // For attendance, the evaluation rows, lists and timings stay as the last evaluation query
    // left them.
    if (recordKind() == 1) {
        if (m_attendanceSheet)
            emit attendanceQueryRequested(period);
        else
            showNoDataNotice(tsKQReport, kNoKQRecords);
        return;
    }
    const QString classKey = m_classKey ? m_classKey() : QString();
    QElapsedTimer clock;
    clock.start();
    // The sums of the period come summed by the server; a server without that read sends every
    // record, and the views are built from those.
    Result<std::optional<QList<TDPReportRecord>>> summary =
        ReadPeriodDPSummary(m_dm, classKey, dFrom->date(), dTo->date());
    // A failed read returns before any stored result changes, so the views keep the previous
    // period; only readMs is updated.
    if (!summary) {
        m_timings.readMs = clock.nsecsElapsed() / 1e6;
        *failure = summary.error();
        return;
    }
    QList<TDPReportRecord> rows;
    const bool summarised = summary->has_value();
    if (summarised) {
        rows = std::move(**summary);
    } else if (const Status loaded = LoadPeriodDPRecords(m_dm, classKey, dFrom->date(), dTo->date());
               !loaded) {
        m_timings.readMs = clock.nsecsElapsed() / 1e6;
        *failure = loaded.error();
        return;
    } else {
        rows = ReadReportRecords(m_dm.cdsDPTemp);
    }
    // On the fallback path readMs covers both reads; detailMs restarts at zero because list reads
    // made while building add to it.
    m_timings.readMs = clock.nsecsElapsed() / 1e6;
    m_timings.detailMs = 0;
    // The class and dates are stored so that later list reads use the query's values even after
    // the pickers are edited.
    m_queryClass = classKey;
    m_queryFrom = dFrom->date();
    m_queryTo = dTo->date();
    m_rows = std::move(rows);
    m_summarised = summarised;
    // Without the summed read cdsDPTemp holds every record; with it, what the lists read.
    m_tempHolds = summarised ? std::nullopt : std::optional<TDPRecordFilter>(TDPRecordFilter{});
    m_classLines.clear();
    m_personLines.clear();

    const std::clock_t cpuStart = std::clock();
    // Set before the builders run and cleared by the guard even on an exception, since it points
    // at Query's local string.
    m_queryFailure = failure;
    const auto timed = qScopeGuard([&] {
        m_queryFailure = nullptr;
        // Build time is the wall time minus both kinds of reads: for example, 900 ms total, 300 ms
        // read and 200 ms of list reads gives 400 ms.
        m_timings.buildMs = clock.nsecsElapsed() / 1e6 - m_timings.readMs - m_timings.detailMs;
        m_timings.buildCpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    });
    if (!m_rows.isEmpty()) {
        showEvaluationViews(true);
        BuildClassDPReport();
        BuildPersonList();
    } else {
        // For an empty period every derived result is cleared, so export and print see nothing of
        // the previous period.
        showEvaluationViews(false);
        m_classReport = {};
        m_personRows.clear();
        m_personReport = {};
        m_personCode.clear();
        m_personListBuilt = false;
        lvStudentList->clear();
        SBDPClassDetail->clearLines();
        SBDPPersonDetail->clearLines();
        showNoDataNotice(tsDPReport, kNoDPRecords);
        showNoDataNotice(tsPersonReport, kNoDPRecords);
    }
}

int TReportPage::recordCount() const
{
    // Summed rows carry a count each, so the counts add up rather than the rows: rows with counts
    // 3 and 2 give 5.
    int count = 0;
    for (const TDPReportRecord& row : m_rows)
        count += row.count;
    return count;
}

Status TReportPage::loadRecordLines(const TDPRecordFilter& filter, QList<TDPReportRecord>* lines)
{
    // When every record was read, the lists are filtered locally with no server read, and
    // cdsDPTemp is left alone. An empty item name or student code puts no limit on that part.
    if (!m_summarised) {
        const TReportStudent student{filter.studentCode, QString(), 0, filter.groupId};
        lines->clear();
        for (const TDPReportRecord& record : m_rows) {
            if ((filter.itemName.isEmpty() || record.itemName == filter.itemName) &&
                (filter.studentCode.isEmpty() || RecordCountsFor(record, student)))
                lines->append(record);
        }
        return {};
    }
    QElapsedTimer clock;
    clock.start();
    // Every record of the period is the rare, long read: it gets the waiting indicator.
    const bool wholePeriod = filter.itemName.isEmpty() && filter.studentCode.isEmpty();
    // Inside the query step Query's indicator is already up, so it is neither shown again nor
    // hidden early here.
    if (wholePeriod && !m_queryFailure)
        ShowWaiting(window(), QStringLiteral("正在初始化数据"));
    const auto hide = qScopeGuard([&] {
        if (wholePeriod && !m_queryFailure)
            HideWait();
        // List reads made during the build are timed into detailMs, which is later subtracted from
        // buildMs.
        if (m_queryFailure)
            m_timings.detailMs += clock.nsecsElapsed() / 1e6;
    });
    const Status loaded = LoadPeriodDPRecordsFor(m_dm, m_queryClass, m_queryFrom, m_queryTo, filter);
    if (!loaded) {
        // cdsDPTemp may hold what it held or nothing: only a fresh read counts as known.
        m_tempHolds.reset();
        lines->clear();
        return loaded;
    }
    // Remembering the filter lets DeleteDPRecord skip a read when the record's list is already in
    // cdsDPTemp.
    m_tempHolds = filter;
    *lines = ReadReportRecords(m_dm.cdsDPTemp);
    return {};
}

void TReportPage::failedList(const QString& error)
{
    // Inside the query step only the first error is kept, and Query shows it once; outside, the
    // box opens at once.
    if (m_queryFailure) {
        if (m_queryFailure->isEmpty())
            *m_queryFailure = error;
        return;
    }
    QuorixMsgBoxError(dpconst::kReadError + error, window());
}

void TReportPage::showEvaluationViews(bool withData)
{
    m_hasData = withData;
    for (QWidget* part : {static_cast<QWidget*>(DPClassChart), static_cast<QWidget*>(tvDPTypeList),
                          static_cast<QWidget*>(SBDPClassDetail), static_cast<QWidget*>(DPPersonChart),
                          pnlPersonItems, pnlPersonRight})
        part->setVisible(withData);
}

// ---- deleting a record ---------------------------------------------------------------------------

void TReportPage::DeleteDPRecord(qint64 recordId, const TDPRecordFilter& list)
{
    // Any answer other than 1 leaves the record and shows no tip.
    if (QuorixMsgBox(QStringLiteral("您确定要删除此点评记录吗？删除后不可恢复！"), 1, 0, window()) != 1)
        return;
    bool deleted = false;
    QString failure;
    {
        ShowWaiting(window(), QStringLiteral("正在删除点评数据......"));
        const auto hide = qScopeGuard([] { HideWait(); });
        // The data module takes the record's points back from the local totals as it finds the
        // record in cdsDPTemp: the record's list must be what cdsDPTemp holds.
        if (m_summarised && m_tempHolds != list) {
            QList<TDPReportRecord> lines;
            if (const Status loaded = loadRecordLines(list, &lines); !loaded)
                failure = loaded.error();
        }
        if (failure.isEmpty()) {
            // A successful deletion reruns the query, so the views and totals show the change.
            deleted = m_dm.DeleteDPRecord(int(recordId));
            if (deleted)
                Query();
        }
    }
    // A failed list read skips the deletion, so the tip that follows reports failure too.
    if (!failure.isEmpty())
        QuorixMsgBoxError(dpconst::kDeleteError + failure, window());
    ShowMessageTip(deleted ? QStringLiteral("点评记录删除成功！") : QStringLiteral("点评记录删除 失败！！！"),
                   2000);
}

// ---- no-data notices -----------------------------------------------------------------------------

bool TReportPage::eventFilter(QObject* watched, QEvent* event)
{
    // The notice stays centred on its sheet whatever the window's size.
    if (event->type() == QEvent::Resize) {
        // A watched object that is not a widget casts to null, and noDataNotice returns null for
        // it.
        auto* sheet = qobject_cast<QWidget*>(watched);
        if (QLabel* notice = noDataNotice(sheet))
            notice->move(std::max(0, (sheet->width() - notice->width()) / 2), 40);
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* TReportPage::noDataNotice(QWidget* sheet)
{
    // Direct children only, so a label of the same name inside a sheet's own content is not taken.
    return sheet ? sheet->findChild<QLabel*>(QStringLiteral("Label_Msg"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void TReportPage::showNoDataNotice(QWidget* sheet, const QString& text)
{
    QLabel* notice = noDataNotice(sheet);
    // The existing label is reused, so repeated queries never stack notices.
    if (!notice) {
        notice = new QLabel(sheet);
        notice->setObjectName(QStringLiteral("Label_Msg"));
        notice->setFont(dpstyle::songFont(dpstyle::pointsToPixels(16), true));
        notice->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    }
    notice->setText(text);
    notice->adjustSize();
    notice->move(std::max(0, (sheet->width() - notice->width()) / 2), 40);
    notice->show();
    // Raised above the sheet's views, which stay visible unless showEvaluationViews hid them.
    notice->raise();
}

void TReportPage::removeNoDataNotice(QWidget* sheet)
{
    if (QLabel* notice = noDataNotice(sheet)) {
        notice->hide();
        // Clearing the name at once means that, until deleteLater runs, noDataNotice no longer
        // finds this label, so a notice shown right after is a new one.
        notice->setObjectName(QString());
        notice->deleteLater();
    }
}
