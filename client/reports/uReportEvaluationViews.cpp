/*
 * Builds the report page's class evaluation and personal views from m_rows, the records of the
 * last query. The class report weighs each record through TReportWeighting, using student count,
 * group rule and group sizes; the personal report uses each record's raw value. Building flags and
 * signal blockers keep the change handlers quiet while lists are refilled, and each build then
 * calls its handler exactly once. The handlers load the record lines for the chosen item into the
 * detail lists, and those lines get their text lazily through dpLineText.
 */
#include "uReportPage.h"

#include "quorixpub.h"
#include "uDM.h"
#include "ufrmMessage.h"
#include "uReportChart.h"
#include "uWindowPieces.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

// The class evaluation report and the personal report: item lists, charts, the student list and
// the record lists, built from the records of the last query.

namespace {

// The character width that PadJoin fills between the item name and its score.
constexpr int kItemLineWidth = 24;
constexpr int kItemNameRole = Qt::UserRole + 1;

// The item name is kept in the line's data, since the shown text also carries padding and the
// score. Sums of 0 are grey; positive sums use the first praise colour, and negative ones the
// first needs-improvement colour darkened by 110.
QTreeWidgetItem* itemLine(const TReportItem& item)
{
    auto* line = new QTreeWidgetItem(
        QStringList{Tdm::PadJoin(item.name, Tdm::ScoreText(item.sum, true), kItemLineWidth)});
    line->setData(0, kItemNameRole, item.name);
    line->setForeground(0, item.sum == 0
                               ? QColor(90, 90, 90)
                               : TReportChart::sliceColour(item.sum > 0, 0).darker(item.sum > 0 ? 100 : 110));
    return line;
}

// Three title lines: the total, then praise and needs-improvement, each with its sign.
QStringList titleLines(const QString& who, const TReportTotals& totals)
{
    return {who + QStringLiteral("-累计得分： ") + Tdm::ScoreText(totals.total(), true),
            QStringLiteral("    表扬： ") + Tdm::ScoreText(totals.praise, true),
            QStringLiteral("  待改进： ") + Tdm::ScoreText(totals.improve, true)};
}

} // namespace

// ---- the class evaluation report -----------------------------------------------------------------

void TReportPage::BuildClassDPReport()
{
    removeNoDataNotice(tsDPReport);
    TReportWeighting weighting;
    // Group sizes count every member row with the filter turned off, so a group's size does not
    // depend on a filter set elsewhere.
    weighting.studentCount = m_dm.cdsStudents.isActive() ? m_dm.cdsStudents.recordCount() : 0;
    weighting.groupRule = m_dm.settings.groupRule;
    RecordSet& members = m_dm.cdsGroupItems;
    if (members.isActive()) {
        members.setFiltered(false);
        for (members.first(); !members.eof(); members.next())
            ++weighting.groupSizes[members.asString(u"GroupID")];
    }
    m_classReport = BuildDPReport(
        m_rows, nullptr, [&weighting](const TDPReportRecord& record) { return weighting.weightOf(record); });

    // While the flag is set, DPTypeListChange returns early, so filling the tree loads no records.
    m_classListBuilding = true;
    tvDPTypeList->clear();
    auto* root = new QTreeWidgetItem(QStringList{m_periodWord + QStringLiteral("点评(全班)")});
    tvDPTypeList->addTopLevelItem(root);
    for (const TReportItem& item : m_classReport.items)
        root->addChild(itemLine(item));
    m_classListBuilding = false;
    root->setExpanded(true);
    DPClassChart->showReport(m_classReport, titleLines(QStringLiteral("全班"), m_classReport.totals));
    {
        // One item selection, whether or not the current line changes.
        const QSignalBlocker quiet(tvDPTypeList);
        // The first item line is chosen, or the root when there are no items.
        tvDPTypeList->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
    }
    DPTypeListChange();
}

void TReportPage::DPTypeListChange()
{
    QTreeWidgetItem* line = tvDPTypeList->currentItem();
    // Lines load only for record kind 0, only outside a rebuild, and only when a query returned
    // records.
    if (recordKind() != 0 || m_classListBuilding || !line || m_rows.isEmpty())
        return;
    // An item line lists its item's records, the root every record of the period.
    const bool child = line->parent() != nullptr;
    // An empty item name in the filter stands for all items, which is how the root lists the whole
    // period.
    m_classFilter = TDPRecordFilter{child ? line->data(0, kItemNameRole).toString() : QString(), {}, {}};
    if (const Status loaded = loadRecordLines(m_classFilter, &m_classLines); !loaded) {
        SBDPClassDetail->clearLines();
        failedList(loaded.error());
        return;
    }
    QList<qint64> ids;
    ids.reserve(m_classLines.size());
    for (const TDPReportRecord& record : m_classLines)
        ids.append(record.id);
    SBDPClassDetail->setLines(ids, dpLineText(&m_classLines));
    SBDPClassDetail->addDeleteButton();
}

// The returned function keeps a pointer to the list, so that list must stay alive and unchanged
// while the detail view may ask for lines. It is only ever given m_classLines or m_personLines.
std::function<TRecordLineText(int)> TReportPage::dpLineText(const QList<TDPReportRecord>* lines) const
{
    // Names are looked up only for the lines that come into view.
    return [this, lines](int line) {
        const TDPReportRecord& record = lines->at(line);
        return TRecordLineText{
            DPRecordTopText(record, m_dm.DPObjectName(record.objectCode, record.objectType)),
            DPRecordBottomText(record, m_dm.TeacherDisplayName(record.teacherCode))};
    };
}

// ---- the personal report -------------------------------------------------------------------------

TReportStudent TReportPage::studentOf(const QString& code) const
{
    // A code with no student row falls back to the code as its name, class number 0, and no group.
    for (const TReportStudent& student : m_students) {
        if (student.code == code)
            return student;
    }
    return TReportStudent{code, code, 0, QString()};
}

void TReportPage::BuildPersonList()
{
    removeNoDataNotice(tsPersonReport);
    m_personListBuilt = false;
    edtPersonFindValue->clear();
    SBDPPersonDetail->clearLines();

    // If a student appears in more than one group row, the last one read wins, since insert
    // replaces the earlier value.
    QHash<QString, QString> groupOf;
    RecordSet& members = m_dm.cdsGroupItems;
    if (members.isActive()) {
        members.setFiltered(false);
        for (members.first(); !members.eof(); members.next())
            groupOf.insert(members.asString(u"StudentCode"), members.asString(u"GroupID"));
    }
    // Column 5 of each list row holds the student code, which every later lookup goes by.
    m_students.clear();
    RecordSet& students = m_dm.cdsStudents;
    if (students.isActive()) {
        for (students.first(); !students.eof(); students.next()) {
            const QString code = students.asString(u"sCode");
            m_students.append(TReportStudent{code, students.asString(u"sName"),
                                             int(students.asInteger(u"iClassNo")), groupOf.value(code)});
        }
    }
    m_personRows = BuildPersonRows(m_rows, m_students);
    m_personCode.clear();
    fillPersonList();
    m_personListBuilt = true;
    // m_personCode was cleared above, so showPerson is skipped only when this student was already
    // shown since then.
    if (QTreeWidgetItem* top = lvStudentList->topLevelItem(0)) {
        // The top row takes the focus without being selected: its chart and items show, its
        // records only once a row is chosen.
        lvStudentList->setCurrentItem(top, 0, QItemSelectionModel::NoUpdate);
        if (m_personCode != top->text(5))
            showPerson(top);
    }
}

void TReportPage::fillPersonList()
{
    // The flag is off while refilling, so handlers fired by clear or by setting items return
    // early. The current and selected rows are restored by code only when the list had been built
    // before.
    const bool built = m_personListBuilt;
    m_personListBuilt = false;
    const QList<QTreeWidgetItem*> selected = lvStudentList->selectedItems();
    const QString selectedCode = selected.isEmpty() ? QString() : selected.first()->text(5);
    const QString currentCode =
        lvStudentList->currentItem() ? lvStudentList->currentItem()->text(5) : QString();
    lvStudentList->setUpdatesEnabled(false);
    lvStudentList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_personRows.size());
    for (const TPersonRow& row : m_personRows) {
        auto* item = new QTreeWidgetItem(
            QStringList{row.name, QString::number(row.classNo), Tdm::ScoreText(row.praise, false),
                        Tdm::ScoreText(row.improve, false), Tdm::ScoreText(row.total(), false), row.code});
        for (int c = 1; c < 5; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        items.append(item);
    }
    lvStudentList->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items) {
        if (built && item->text(5) == currentCode)
            lvStudentList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        if (built && item->text(5) == selectedCode)
            item->setSelected(true);
    }
    lvStudentList->setUpdatesEnabled(true);
    m_personListBuilt = built;
    // The highlight is reapplied because clearing the list dropped every row's colours.
    RepaintPersonList();
}

void TReportPage::showPerson(QTreeWidgetItem* row)
{
    // Requires a built list; the student's group goes into the tree's "hint" property for
    // PersonTypeListChange's filter.
    if (!m_personListBuilt || !row || m_rows.isEmpty())
        return;
    const TReportStudent student = studentOf(row->text(5));
    m_personCode = student.code;
    m_personGroup = student.groupId;
    tvPersonTypeList->setToolTip(QString());
    tvPersonTypeList->setProperty("hint", student.groupId);
    // Only this student's records go into the report, at their raw values.
    const QList<int> indexes = RecordsOfStudent(m_rows, student);
    m_personReport =
        BuildDPReport(m_rows, &indexes, [](const TDPReportRecord& record) { return record.value; });

    m_personItemsBuilding = true;
    tvPersonTypeList->clear();
    auto* root = new QTreeWidgetItem(
        QStringList{m_periodWord + QStringLiteral("点评(") + student.name + QLatin1Char(')')});
    tvPersonTypeList->addTopLevelItem(root);
    for (const TReportItem& item : m_personReport.items)
        root->addChild(itemLine(item));
    m_personItemsBuilding = false;
    root->setExpanded(true);
    DPPersonChart->showReport(m_personReport, titleLines(student.name, m_personReport.totals));
    {
        const QSignalBlocker quiet(tvPersonTypeList);
        tvPersonTypeList->setCurrentItem(root);
    }
    PersonTypeListChange();
}

void TReportPage::PersonTypeListChange()
{
    QTreeWidgetItem* line = tvPersonTypeList->currentItem();
    // Records list only while a row is selected, so the focused top row set by BuildPersonList
    // shows its chart but no records.
    if (recordKind() != 0 || m_personItemsBuilding || !line || m_rows.isEmpty() ||
        lvStudentList->selectedItems().isEmpty())
        return;
    const bool child = line->parent() != nullptr;
    m_personFilter = TDPRecordFilter{child ? line->data(0, kItemNameRole).toString() : QString(),
                                     m_personCode, tvPersonTypeList->property("hint").toString()};
    if (const Status loaded = loadRecordLines(m_personFilter, &m_personLines); !loaded) {
        SBDPPersonDetail->clearLines();
        failedList(loaded.error());
        return;
    }
    QList<qint64> ids;
    ids.reserve(m_personLines.size());
    for (const TDPReportRecord& record : m_personLines)
        ids.append(record.id);
    SBDPPersonDetail->setLines(ids, dpLineText(&m_personLines));
    SBDPPersonDetail->addDeleteButton();
}

void TReportPage::StudentListColumnClick(int column)
{
    if (!m_personListBuilt)
        return;
    m_sortColumn = column;
    // The direction flips on every click, even when a different column is clicked.
    m_sortDescending = !m_sortDescending;
    SortPersonRows(m_personRows, column, m_sortDescending);
    fillPersonList();
}

bool TReportPage::personRowHighlighted(int row) const
{
    QTreeWidgetItem* item = lvStudentList->topLevelItem(row);
    // Reads the highlight flag that RepaintPersonList stores in the row's data.
    return item && item->data(0, Qt::UserRole).toBool();
}

void TReportPage::RepaintPersonList()
{
    const QString text = edtPersonFindValue->text().trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    // The rule item index is clamped to 0 through 2, and text that is not an integer lights no
    // row.
    const auto item = TPersonRuleItem(std::clamp(cbPersonFindItem->currentIndex(), 0, 2));
    const QString comparison = cbPersonFindComp->currentText();
    QHash<QString, const TPersonRow*> rows;
    for (const TPersonRow& row : m_personRows)
        rows.insert(row.code, &row);
    for (int i = 0; i < lvStudentList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* line = lvStudentList->topLevelItem(i);
        const TPersonRow* row = rows.value(line->text(5));
        const bool lit = ok && row && PersonRowMatches(*row, item, comparison, value);
        line->setData(0, Qt::UserRole, lit);
        // All six columns of a lit row get the title colour with white text; the others reset to
        // the default background with black text.
        for (int c = 0; c < 6; ++c) {
            line->setBackground(c, lit ? QBrush(GetTitleBackColor()) : QBrush());
            line->setForeground(c, lit ? QBrush(Qt::white) : QBrush(Qt::black));
        }
    }
}

void TReportPage::SearchStudent()
{
    const QString text = edtSearch->text();
    if (text.isEmpty() || !m_personListBuilt)
        return;
    // The first row, in the list's current order, whose name contains the text (case sensitive)
    // becomes current and is scrolled into view; if none matches, a tip shows for 2000 ms.
    for (int i = 0; i < lvStudentList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvStudentList->topLevelItem(i);
        if (row->text(0).contains(text, Qt::CaseSensitive)) {
            lvStudentList->setCurrentItem(row);
            lvStudentList->scrollToItem(row);
            return;
        }
    }
    ShowMessageTip(QStringLiteral("未找到姓名含 [") + text + QStringLiteral("] 的学生！"), 2000);
}
