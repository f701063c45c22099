/*
 * Builds the attendance records sheet: a scrolled list of record lines grouped under day headings
 * on the left, and a student-by-state grid on the right. Query reads the period into the data
 * module's record sets. BuildKQList turns them into lines and the per-record state map m_states.
 * SelectRecord copies the chosen record's details into cdsTemp, and takeWorkingRows snapshots them
 * into m_rows, which drawCell paints. The selected line is remembered only by its object name,
 * stored as the list's element hint, so clearList resets that hint together with the children.
 * ChangeSelectedCell and DeleteRecord call the data module first and touch the local copies only
 * when it succeeds.
 */
#include "uKQSheet.h"

#include "commatext.h"
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uFrameKQRecord.h"
#include "ufrmMessage.h"
#include "uKQDeleteButton.h"
#include "uKQGrid.h"
#include "uKQStates.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace {

// The list content is resized to two pixels less than this width; an emptied list gets this width
// and height 0.
constexpr int kListWidth = 314;
constexpr int kLineLeft = 20;
// placeGrid uses the gap between kCaptionLeft and kGridLeft (421 - 101 = 320) to keep the caption
// 320 pixels right of the grid's left edge wherever the grid ends up.
constexpr int kGridLeft = 101;
constexpr int kGridTop = 40;
constexpr int kCaptionLeft = 421;
constexpr int kCaptionTop = 16;
constexpr int kGridRightMargin = 40;

// recordLines, dayHeadings and selectedLine find children again by these prefixes; clearList
// blanks the names of children it deletes, so widgets still waiting for deleteLater no longer
// match.
const QString kRecordLinePrefix = QStringLiteral("frameKqRecord_");
const QString kHeadingPrefix = QStringLiteral("frameKqLabel_");

} // namespace

// m_images is a reference, so the caller's image list must outlive the sheet.
TKQSheet::TKQSheet(Tdm& dm, const QList<QPixmap>& images24, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_images(images24)
{
    setObjectName(QStringLiteral("tsKQ"));
    setAutoFillBackground(true);
    // The same palette is reused below for the list content and the scroll area's viewport.
    QPalette p = palette();
    p.setColor(QPalette::Window, dpstyle::kPageColor);
    setPalette(p);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    SBKQList = new QScrollArea(this);
    SBKQList->setObjectName(QStringLiteral("SBKQList"));
    SBKQList->setFixedWidth(kListWidth);
    SBKQList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SBKQList->setFrameShape(QFrame::NoFrame);
    SBKQList->setStyleSheet(QStringLiteral("QScrollArea#SBKQList { background: white; border: none;"
                                           " border-right: 1px solid rgb(222, 226, 232); }"));
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("SBKQListContent"));
    m_list->setAutoFillBackground(true);
    m_list->setPalette(p);
    SBKQList->setWidget(m_list);
    SBKQList->viewport()->setAutoFillBackground(true);
    SBKQList->viewport()->setPalette(p);
    // The content widget is sized by hand in BuildKQList and clearList, not by the scroll area.
    SBKQList->setWidgetResizable(false);
    // An empty hint means no line is selected.
    SetElementHint(SBKQList, QString());
    layout->addWidget(SBKQList);

    pnlKQGrid = new QWidget(this);
    pnlKQGrid->setObjectName(QStringLiteral("pnlKQGrid"));
    // The sheet filters the panel's events so that placeGrid runs whenever the panel is resized.
    pnlKQGrid->installEventFilter(this);
    layout->addWidget(pnlKQGrid, 1);
    LabelKQYCNum = new QLabel(pnlKQGrid);
    LabelKQYCNum->setObjectName(QStringLiteral("LabelKQYCNum"));
    LabelKQYCNum->setFont(dpstyle::songFont(dpstyle::pointsToPixels(12)));
    LabelKQYCNum->setStyleSheet(QStringLiteral("color: rgb(220, 0, 0); background: transparent;"));
    KQGrid = new TKQGrid(pnlKQGrid);
    // The grid paints each cell through this callback, so every cell's look comes from drawCell
    // below.
    KQGrid->drawCell = [this](QPainter& painter, const QRect& cell, int column, int row) {
        drawCell(painter, cell, column, row);
    };
    connect(KQGrid, &TKQGrid::cellDoubleClicked, this, [this] { (void)ChangeSelectedCell(); });
    labNoKQ = new QLabel(QStringLiteral("没有考勤记录！"), this);
    labNoKQ->setObjectName(QStringLiteral("labNoKQ"));
    labNoKQ->setFont(dpstyle::songFont(dpstyle::pointsToPixels(14)));
    labNoKQ->setAlignment(Qt::AlignCenter);
    labNoKQ->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
    labNoKQ->hide();
    // The sheet starts with the notice shown until a query finds records.
    showNoData(true);
}

// Nothing is read here; the next Query uses these values.
void TKQSheet::setPeriod(const QString& classKey, const QDate& first, const QDate& dayAfterLast)
{
    m_classKey = classKey;
    m_first = first;
    m_dayAfter = dayAfterLast;
}

bool TKQSheet::Query()
{
    // A class key with fewer than three comma-separated parts returns false before any list or
    // notice is changed.
    const QStringList key = commatext::split(m_classKey);
    if (key.size() < 3)
        return false;
    // The student names come from the class's students record set, as the board holds them.
    m_names.clear();
    // Names and codes are rebuilt on every query; the export uses m_students for its order.
    m_students.clear();
    RecordSet& students = m_dm.cdsStudents;
    if (students.isActive()) {
        for (students.first(); !students.eof() && !students.isEmpty(); students.next()) {
            m_names.insert(students.asString(u"sCode"), students.asString(u"sName"));
            m_students.append(students.asString(u"sCode"));
        }
    }
    // The key is "year,grade,class", so a key "Y,G,C" passes G, C and Y in that order, followed by
    // both days as yyyy-MM-dd.
    const Status loaded =
        m_dm.LoadKQRecords(key.at(1), key.at(2), key.at(0), m_first.toString(QStringLiteral("yyyy-MM-dd")),
                           m_dayAfter.toString(QStringLiteral("yyyy-MM-dd")));
    // A failed read empties the list, shows the notice and the error box, and returns false.
    if (!loaded) {
        clearList();
        showNoData(true);
        QuorixMsgBoxError(dpconst::kReadError + loaded.error(), window());
        return false;
    }
    // No records is not an error: the notice is shown and Query still returns true.
    if (m_dm.cdsKQInfo.isActive() && m_dm.cdsKQDetail.isActive() && !m_dm.cdsKQInfo.isEmpty()) {
        BuildKQList();
    } else {
        clearList();
        showNoData(true);
    }
    return true;
}

void TKQSheet::showNoData(bool noData)
{
    labNoKQ->setVisible(noData);
    if (noData) {
        // The notice covers the whole sheet and is raised over the list and the grid; resizeEvent
        // keeps its size in step.
        labNoKQ->setGeometry(rect());
        labNoKQ->raise();
    }
    KQGrid->setVisible(!noData);
    LabelKQYCNum->setVisible(!noData);
    SBKQList->setVisible(!noData);
}

// The delete button is also a child of m_list, so it is deleted with the lines and its pointer
// must be cleared here.
void TKQSheet::clearList()
{
    const QList<QWidget*> children = m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        child->hide();
        child->setObjectName(QString());
        child->deleteLater();
    }
    frameDelete = nullptr;
    m_rows.clear();
    m_lessons.clear();
    m_states.clear();
    m_list->resize(kListWidth, 0);
    SetElementHint(SBKQList, QString());
    // The grid falls back to the header row plus one empty row, with the first cell selected.
    KQGrid->selectCell(0, 0);
    KQGrid->setRowCount(2);
}

// The count is narrowed to int before it reaches the data module.
QString TKQSheet::totalsOf(qint64 recordId)
{
    return kq::totalsText(m_dm.CountKQStates(int(recordId)));
}

// Lines are placed by hand: i counts records and k counts the headings placed so far. The first
// record puts heading 0 at y 5 and its line at 5 + 24 = 29; a second record of the same day sits
// at 5 + 42 + 24 = 71; a third of a new day puts heading 1 at 113 and its line at 5 + 84 + 48 =
// 137.
void TKQSheet::BuildKQList()
{
    clearList();
    showNoData(false);
    RecordSet& records = m_dm.cdsKQInfo;
    int i = 0;
    int k = 0;
    QString lastDay;
    int bottom = 0;
    QList<std::pair<qint64, TFrameKQRecord*>> lines;
    for (records.first(); !records.eof() && !records.isEmpty(); records.next(), ++i) {
        const qint64 id = records.asInteger(u"ID");
        // Characters 5 to 9 of a "yyyy-MM-dd" date give "MM-dd". Only consecutive records with the
        // same day share a heading, so the record order decides the grouping.
        const QString day = records.asString(u"KqDate").mid(5, 5);
        if (day != lastDay) {
            lastDay = day;
            auto* heading = new QLabel(day, m_list);
            heading->setObjectName(kHeadingPrefix + QString::number(k));
            heading->setFont(dpstyle::songFont(dpstyle::pointsToPixels(12), true));
            heading->setStyleSheet(QStringLiteral("color: rgb(30, 34, 40); background: transparent;"));
            SetElementTag(heading, k);
            heading->move(kLineLeft, 5 + 42 * i + 24 * k);
            heading->adjustSize();
            heading->show();
            ++k;
        }
        auto* line = new TFrameKQRecord(m_list);
        // The name carries the record's position i; selectedLine finds the selected line by this
        // name.
        line->setObjectName(kRecordLinePrefix + QString::number(i));
        line->move(kLineLeft, 5 + 42 * i + 24 * k);
        // The totals follow after the walk: counting filters the details, not the records.
        line->setRecord(
            id, QString(),
            records.asDateTime(u"CreateDate").toString(QStringLiteral("hh:mm")) + QStringLiteral(" 由 ") +
                m_dm.TeacherDisplayName(records.asString(u"TeacherCode")) + QStringLiteral(" 老师记录"));
        showSelected(line, false);
        // The filter sits on the line and both of its labels, so a release on a label also
        // selects; eventFilter climbs from a label to its line.
        for (QWidget* clickable : {static_cast<QWidget*>(line), static_cast<QWidget*>(line->LabelTotalInfo),
                                   static_cast<QWidget*>(line->txtCreater)})
            clickable->installEventFilter(this);
        // frameDelete is created only after the loop and is cleared by clearList, hence the null
        // check.
        connect(line, &TFrameKQRecord::hovered, this, [this](TFrameKQRecord* hovered) {
            if (frameDelete)
                frameDelete->showOn(hovered);
        });
        line->show();
        lines.append({id, line});
        // The export takes the first ten characters of KqDate as the day and the creation time as
        // hh:mm.
        m_lessons.append({id, records.asString(u"KqDate").left(10),
                          records.asDateTime(u"CreateDate").toString(QStringLiteral("hh:mm")),
                          m_dm.TeacherDisplayName(records.asString(u"TeacherCode"))});
        bottom = line->y() + line->height();
    }
    RecordSet& details = m_dm.cdsKQDetail;
    // All details of the period go into m_states; a second detail for the same record and student
    // replaces the first.
    for (details.first(); !details.eof() && !details.isEmpty(); details.next())
        m_states[details.asInteger(u"KqID")].insert(details.asString(u"StudentCode"),
                                                    int(details.asInteger(u"KqState")));
    // The second pass gives each line its totals and keeps the creator text set above.
    for (const auto& [id, line] : std::as_const(lines))
        line->setRecord(id, totalsOf(id), line->txtCreater->text());
    m_list->resize(kListWidth - 2, bottom + 10);
    // clearList emptied the hint, so SelectRecord does not skip the first line as already
    // selected.
    if (!lines.isEmpty())
        SelectRecord(lines.first().second);
    // Created last, the button is the newest child of m_list and so is drawn above the lines.
    frameDelete = new TKQDeleteButton(m_list);
    connect(frameDelete, &TKQDeleteButton::clicked, this, [this](int id) { (void)DeleteRecord(id); });
}

QList<QLabel*> TKQSheet::dayHeadings() const
{
    QList<QLabel*> list;
    // Only direct children are searched, so the labels inside record lines are never taken for
    // headings.
    for (QLabel* label : m_list->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->objectName().startsWith(kHeadingPrefix))
            list.append(label);
    }
    return list;
}

QList<TFrameKQRecord*> TKQSheet::recordLines() const
{
    QList<TFrameKQRecord*> list;
    for (TFrameKQRecord* line :
         m_list->findChildren<TFrameKQRecord*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (line->objectName().startsWith(kRecordLinePrefix))
            list.append(line);
    }
    return list;
}

TFrameKQRecord* TKQSheet::selectedLine() const
{
    const QString name = ElementHint(SBKQList);
    // The lookup is by name, so a selected line that has been deleted gives null.
    return name.isEmpty() ? nullptr : m_list->findChild<TFrameKQRecord*>(name, Qt::FindDirectChildrenOnly);
}

void TKQSheet::SelectRecord(TFrameKQRecord* line)
{
    // Reselecting the same line returns at once, leaving the grid and cdsTemp as they are.
    if (!line || line == selectedLine())
        return;
    if (TFrameKQRecord* previous = selectedLine())
        showSelected(previous, false);
    showSelected(line, true);
    const qint64 id = line->recordId();
    RecordSet& students = m_dm.cdsStudents;
    // The grid has one row per class student plus the header row.
    const int studentCount = students.isActive() ? students.recordCount() : 0;
    KQGrid->setRowCount(studentCount + 1);

    // cdsTemp is closed and refilled with a copy of all details, then filtered down to the chosen
    // record.
    RecordSet& temp = m_dm.cdsTemp;
    if (temp.isActive()) {
        temp.clearIndexes();
        temp.close();
    }
    (void)temp.copyFrom(m_dm.cdsKQDetail);
    (void)temp.setFilter(QStringLiteral("KqID=") + QString::number(id));
    temp.setFiltered(true);
    // Padding runs only when the filtered count differs from the class size. Missing students are
    // appended after the stored details, in the students' order, with state 0; an append that
    // fails stops the padding.
    if (temp.recordCount() != studentCount && students.isActive()) {
        // Students without a detail were present: they follow the stored details.
        QSet<QString> listed;
        for (temp.first(); !temp.eof() && !temp.isEmpty(); temp.next())
            listed.insert(temp.asString(u"StudentCode"));
        for (students.first(); !students.eof() && !students.isEmpty(); students.next()) {
            const QString code = students.asString(u"sCode");
            if (listed.contains(code))
                continue;
            if (!temp.append())
                break;
            (void)temp.setValue(u"KqID", id);
            (void)temp.setValue(u"StudentCode", code);
            (void)temp.setValue(u"KqState", 0);
            (void)temp.post();
        }
    }
    // The grid reads m_rows, not cdsTemp, so the snapshot is taken after the padding.
    takeWorkingRows();
    SetElementHint(SBKQList, line->objectName());
    // The caption repeats the totals already shown on the line.
    setCaption(line->LabelTotalInfo->text());
    KQGrid->viewport()->update();
}

// m_rows follows cdsTemp's iteration order, so grid row r shows m_rows[r - 1]; ChangeSelectedCell
// relies on this when it moves cdsTemp by row - 1.
void TKQSheet::takeWorkingRows()
{
    m_rows.clear();
    RecordSet& temp = m_dm.cdsTemp;
    if (!temp.isActive())
        return;
    for (temp.first(); !temp.eof() && !temp.isEmpty(); temp.next())
        m_rows.append(
            {temp.asInteger(u"KqID"), temp.asString(u"StudentCode"), int(temp.asInteger(u"KqState"))});
}

void TKQSheet::setCaption(const QString& totals)
{
    LabelKQYCNum->setText(QStringLiteral("未正常出勤 <%1> ※ 双击单元格可修改考勤状态").arg(totals));
    LabelKQYCNum->adjustSize();
    // The caption's position depends on its new width, so the grid and caption are placed again
    // after adjustSize.
    placeGrid();
}

int TKQSheet::stateAtRow(int row) const
{
    // Row 0 is the header; student rows start at 1.
    return row >= 1 && row <= m_rows.size() ? m_rows.at(row - 1).state : -1;
}

QString TKQSheet::studentAtRow(int row) const
{
    return row >= 1 && row <= m_rows.size() ? m_rows.at(row - 1).code : QString();
}

void TKQSheet::drawCell(QPainter& painter, const QRect& cell, int column, int row) const
{
    // Even rows get the page colour and odd rows the selection colour, header included.
    painter.fillRect(cell, row % 2 == 0 ? dpstyle::kPageColor : dpstyle::kSelectionColor);
    // Without a selected line only the stripes are drawn.
    if (!selectedLine())
        return;
    const QRect text = cell.adjusted(20, 0, -4, 0);
    if (row == 0) {
        static const QStringList headers{QStringLiteral("姓名"), QStringLiteral("出勤"),
                                         QStringLiteral("迟到"), QStringLiteral("缺勤"),
                                         QStringLiteral("请假")};
        painter.setFont(dpstyle::songFont(dpstyle::pointsToPixels(11), true));
        painter.setPen(Qt::black);
        painter.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(headers.value(column), Qt::ElideRight, text.width()));
        return;
    }
    // Rows beyond m_rows stay blank.
    if (row > m_rows.size())
        return;
    const Row& r = m_rows.at(row - 1);
    if (column == 0) {
        painter.setFont(dpstyle::songFont(dpstyle::pointsToPixels(9)));
        painter.setPen(Qt::black);
        // A student missing from m_names shows the code instead.
        const QString name = m_names.value(r.code, r.code);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
        return;
    }
    // Columns 1 to 4 stand for states 0 to 3, so a state-2 row draws its picture only in column 3.
    if (r.state != column - 1)
        return;
    const QPixmap icon = m_images.value(r.state);
    if (icon.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The 24 x 24 picture is centred on the default column width, not on the cell's own width, and
    // vertically on the cell.
    painter.drawPixmap(QRect(cell.left() + (TKQGrid::kDefaultColumnWidth - 24) / 2,
                             cell.top() + (cell.height() - 24) / 2, 24, 24),
                       kq::roundIcon(icon));
}

bool TKQSheet::ChangeSelectedCell()
{
    RecordSet& temp = m_dm.cdsTemp;
    const int row = KQGrid->selectedRow();
    if (!temp.isActive() || row <= 0 || row > m_rows.size())
        return false;
    const Row current = m_rows.at(row - 1);
    // Column 0, the name column, gives state -1 and is refused, as is a click on the state the
    // student already has.
    const int state = KQGrid->selectedColumn() - 1;
    if (state < 0 || state == current.state)
        return false;
    ShowWaiting(window(), QStringLiteral("修改考勤状态......"));
    // The data module is called first; if it fails, only the wait box is hidden and no local copy
    // changes.
    if (!m_dm.UpdateKQPerson(int(current.kqId), state, current.code)) {
        HideWait();
        return false;
    }
    // The working copy, the details and the totals follow what the server now holds.
    temp.first();
    temp.moveBy(row - 1);
    if (temp.edit()) {
        (void)temp.setValue(u"KqState", state);
        (void)temp.post();
    }
    m_rows[row - 1].state = state;
    m_states[current.kqId].insert(current.code, state);
    RecordSet& details = m_dm.cdsKQDetail;
    // A student who was present has no stored detail, so one is appended instead of edited.
    if (details.locate(QStringLiteral("KqID;StudentCode"), {current.kqId, current.code})) {
        (void)details.edit();
    } else {
        (void)details.append();
        (void)details.setValue(u"KqID", current.kqId);
        (void)details.setValue(u"StudentCode", current.code);
    }
    (void)details.setValue(u"KqState", state);
    (void)details.post();
    details.mergeChangeLog();
    // The totals are taken after the details and m_states hold the new state, then shown on the
    // line and in the caption.
    const QString totals = totalsOf(current.kqId);
    if (TFrameKQRecord* line = selectedLine())
        line->setRecord(line->recordId(), totals, line->txtCreater->text());
    setCaption(totals);
    KQGrid->viewport()->update();
    HideWait();
    ShowMessageTip(QStringLiteral("成功修改考勤状态！"), 2000);
    return true;
}

bool TKQSheet::DeleteRecord(int recordId)
{
    // Any answer other than 1 cancels without deleting.
    if (QuorixMsgBox(QStringLiteral("您确定要删除此考勤记录吗？删除后不可恢复！"), 1, 0, window()) != 1)
        return false;
    ShowWaiting(window(), QStringLiteral("正在删除考勤数据......"));
    const bool deleted = m_dm.DeleteKQ(recordId);
    if (deleted) {
        // A query after deletion rebuilds the list, which deletes the delete button whose click is
        // being handled; clearList uses deleteLater, so the button survives until control returns
        // to the event loop.
        if (queryAgain)
            queryAgain();
        else
            (void)Query();
    }
    HideWait();
    // On failure the list is not read again and only the failure tip is shown.
    ShowMessageTip(deleted ? QStringLiteral("考勤记录删除成功！") : QStringLiteral("考勤记录删除 失败！！！"),
                   2000);
    return deleted;
}

// Example: with a panel 800 wide and a grid 500 wide, left = max(101, 800 - 500 - 40) = 260. With
// a panel 550 wide, left is 101, but 101 + 500 overflows, so left = max(0, 550 - 500 - 8) = 42.
void TKQSheet::placeGrid()
{
    const int panelWidth = pnlKQGrid->width();
    const int gridWidth = KQGrid->contentWidth();
    // The grid keeps to the right edge when the sheet widens; on a narrow screen it gives up its
    // left margin before any of its columns.
    int left = std::max(kGridLeft, panelWidth - gridWidth - kGridRightMargin);
    if (left + gridWidth > panelWidth)
        left = std::max(0, panelWidth - gridWidth - 8);
    // The grid's height comes from the sheet's height less the top offset, clamped at 0.
    KQGrid->setGeometry(left, kGridTop, gridWidth, std::max(0, height() - kGridTop));
    // The caption ends with the grid at the latest, and never starts left of the panel.
    const int captionLeft =
        std::min(left + (kCaptionLeft - kGridLeft), left + gridWidth - LabelKQYCNum->width());
    LabelKQYCNum->move(std::max(0, captionLeft), kCaptionTop);
}

void TKQSheet::showSelected(TFrameKQRecord* line, bool selected)
{
    // Unselected lines take the list's white, the selected one the selection colour.
    QPalette p = line->palette();
    p.setColor(QPalette::Window, selected ? dpstyle::kSelectionColor : dpstyle::kPageColor);
    line->setPalette(p);
}

bool TKQSheet::eventFilter(QObject* watched, QEvent* event)
{
    // placeGrid runs on the panel's resize, and the filter then goes on to the click check.
    if (watched == pnlKQGrid && event->type() == QEvent::Resize)
        placeGrid();
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* line = qobject_cast<TFrameKQRecord*>(watched);
        if (!line)
            line = qobject_cast<TFrameKQRecord*>(watched->parent());
        // Only lines of this list select; a line or label elsewhere is ignored.
        if (line && line->parent() == m_list)
            SelectRecord(line);
    }
    // The event is never consumed, so the watched labels still receive the release.
    return QWidget::eventFilter(watched, event);
}

void TKQSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grid's height follows the sheet's height, so the grid is placed here as well as on the
    // panel's resize.
    placeGrid();
    if (labNoKQ->isVisible())
        labNoKQ->setGeometry(rect());
}

// Rows: one title row, then lessons × students rows, then one summary row per student.
QList<QVariantList> TKQSheet::exportRows() const
{
    if (m_lessons.isEmpty())
        return {};
    QList<QVariantList> rows{{QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("老师"),
                              QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("考勤")}};
    // Students no longer in the class keep their stored states, after the class's own.
    QStringList students = m_students;
    // Codes found in stored states but not in the class are appended in the order of the hash's
    // iteration, which has no set order.
    for (const Lesson& lesson : m_lessons) {
        const QHash<QString, int> states = m_states.value(lesson.id);
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            if (!students.contains(it.key()))
                students.append(it.key());
        }
    }
    QHash<QString, TKQCounts> totals;
    for (const Lesson& lesson : m_lessons) {
        const QHash<QString, int> states = m_states.value(lesson.id);
        for (const QString& code : std::as_const(students)) {
            // A student without a detail counts as state 0; one with states 1, 2 and 0 over three
            // lessons totals late 1, absent 1, leave 0.
            const int state = states.value(code, 0);
            rows.append({lesson.day, lesson.time, lesson.teacher, code, m_names.value(code, code),
                         kq::stateWord(state)});
            TKQCounts& t = totals[code];
            t.late += state == 1;
            t.absent += state == 2;
            t.leave += state == 3;
        }
    }
    for (const QString& code : std::as_const(students)) {
        const TKQCounts t = totals.value(code);
        rows.append(
            {QStringLiteral("合计"), QString(), QString(), code, m_names.value(code, code),
             QStringLiteral("迟到 %1次，缺勤 %2次，请假 %3次").arg(t.late).arg(t.absent).arg(t.leave)});
    }
    return rows;
}
