// The report page's export (xlsx, csv) and print (PDF or a printer): the tables and pages are
// made from the same sums the views show.
#include "uReportChart.h"
#include "uReportPage.h"
#include "uReportTable.h"

#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uWindowPieces.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>

#include <numeric>

namespace {

// Kind label for the exported tables and the printed class table: the praise word when praise is
// true, the needs-improvement word otherwise.
QString kindText(bool praise)
{
    return praise ? QStringLiteral("表扬") : QStringLiteral("待改进");
}

} // namespace

// Builds the export tables from the page's current sums, in the order class items, records,
// persons, attendance. With shownOnly, only the tables of the view on screen are built; otherwise
// every table that has data is built. An empty allRecords leaves the record table with its headers
// and no rows.
QList<TReportTable> TReportPage::exportTables(bool shownOnly, const QList<TDPReportRecord>& allRecords) const
{
    QList<TReportTable> tables;
    // Shown view 0 with record kind 1 selects the attendance table instead of the class tables
    // when only the shown view is exported.
    const bool attendanceShown = shownView() == 0 && recordKind() == 1;
    const bool wantClass = !shownOnly || (shownView() == 0 && !attendanceShown);
    const bool wantPerson = !shownOnly || shownView() == 1;
    // Attendance also needs the export callback to be set; without one there is no attendance
    // table, even in a full export.
    const bool wantAttendance = (!shownOnly || attendanceShown) && m_attendanceExport;

    // The class and person tables need loaded data, while attendance depends only on its callback.
    if (wantClass && m_hasData) {
        TReportTable items;
        items.title = QStringLiteral("班级表现");
        items.headers = {QStringLiteral("项目"), QStringLiteral("类别"), QStringLiteral("得分")};
        items.widths = {20, 10, 10};
        // An item's kind follows the sign of its sum, and a zero sum falls back to the kind of its
        // records. Points of +2 and -5 are listed as -3 under the needs-improvement label.
        for (const TReportItem& item : m_classReport.items)
            items.rows.append({item.name, kindText(item.sum != 0 ? item.sum > 0 : item.praise), item.sum});
        // Three summary rows close the table: the overall total, then the praise total and the
        // needs-improvement total, each with the total word in the kind column.
        items.rows.append({QStringLiteral("累计得分"), QStringLiteral("合计"), m_classReport.totals.total()});
        items.rows.append({QStringLiteral("表扬"), QStringLiteral("合计"), m_classReport.totals.praise});
        items.rows.append({QStringLiteral("待改进"), QStringLiteral("合计"), m_classReport.totals.improve});
        tables.append(items);

        TReportTable records;
        records.title = QStringLiteral("点评记录");
        records.headers = {QStringLiteral("时间"), QStringLiteral("项目"), QStringLiteral("类别"),
                           QStringLiteral("分值"), QStringLiteral("对象"), QStringLiteral("老师")};
        records.widths = {18, 20, 10, 8, 16, 12};
        // One row per record in allRecords' order, with object and teacher names looked up through
        // m_dm.
        for (const TDPReportRecord& record : allRecords)
            records.rows.append({record.created.toString(QStringLiteral("yyyy-MM-dd hh:mm")), record.itemName,
                                 kindText(record.praise), record.value,
                                 m_dm.DPObjectName(record.objectCode, record.objectType),
                                 m_dm.TeacherDisplayName(record.teacherCode)});
        tables.append(records);
    }
    if (wantPerson && m_hasData) {
        TReportTable people;
        people.title = QStringLiteral("个人表现");
        people.headers = {QStringLiteral("姓名"),   QStringLiteral("座号"), QStringLiteral("表扬"),
                          QStringLiteral("待改进"), QStringLiteral("总分"), QStringLiteral("学号")};
        people.widths = {12, 8, 8, 8, 8, 14};
        // In the list's order, as the teacher sorted it.
        for (const TPersonRow& row : m_personRows)
            people.rows.append({row.name, row.classNo, row.praise, row.improve, row.total(), row.code});
        tables.append(people);
    }
    if (wantAttendance) {
        // The callback's first row holds the column titles and the rest hold data. An empty result
        // adds no table, and no column widths are set for this table.
        const QList<QVariantList> rows = m_attendanceExport();
        if (!rows.isEmpty()) {
            TReportTable attendance;
            attendance.title = QStringLiteral("考勤记录");
            for (const QVariant& title : rows.first())
                attendance.headers.append(title.toString());
            attendance.rows = rows.mid(1);
            tables.append(attendance);
        }
    }
    return tables;
}

// A path ending in xlsx, in any letter case, gets a workbook with every table; any other path gets
// a CSV of the shown view only. Returns a message when reading fails or nothing can be exported,
// and otherwise the writer's result.
QString TReportPage::exportTo(const QString& path)
{
    const bool workbook = QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    // The record table lists every record of the period: with summed rows on the page they are
    // read now.
    QList<TDPReportRecord> records;
    // Records are fetched only when class tables can be exported: always for a workbook, and for a
    // CSV only from view 0 with record kind 0. Otherwise the list stays empty.
    const bool wantClass = workbook || (shownView() == 0 && recordKind() == 0);
    if (wantClass && m_hasData) {
        // Unsummed page rows already are the period's single records and are copied as they are.
        if (!m_summarised) {
            records = m_rows;
        } else {
            ShowWaiting(window(), QStringLiteral("正在初始化数据"));
            // The guard hides the waiting indicator on every exit from this block, including the
            // early return on a read error.
            const auto hide = qScopeGuard([] { HideWait(); });
            Result<QList<TDPReportRecord>> read =
                ReadPeriodDPRecords(m_dm, m_queryClass, m_queryFrom, m_queryTo);
            // A failed read ends the export before anything is written and returns the read-error
            // prefix joined with the error text.
            if (!read)
                return dpconst::kReadError + read.error();
            records = std::move(*read);
        }
    }
    // shownOnly is true only for a CSV, so a workbook receives every table.
    const QList<TReportTable> tables = exportTables(!workbook, records);
    // With no data and no attendance rows there is nothing to write, so a message is returned and
    // no file is written.
    if (tables.isEmpty())
        return QStringLiteral("所选时段没有可导出的记录");
    return workbook ? WriteReportWorkbook(path, tables) : WriteReportCsv(path, tables);
}

// ---- print ----------------------------------------------------------------------------------------

namespace {

// Draws a header line and the rows of a table in columns of the given widths (in points).
int drawTable(QPainter& painter, int top, int left, const QStringList& headers,
              const QList<QStringList>& rows, const QList<int>& widths, const QList<QColor>& rowColours,
              int rowHeight)
{
    const QFont normal = painter.font();
    QFont bold = normal;
    bold.setBold(true);
    int x = left;
    // The sum of the widths spans the header band and each striped row. The header loop is not
    // bounded by widths, so there must be no more headers than widths.
    const int width = std::accumulate(widths.begin(), widths.end(), 0);
    painter.fillRect(QRect(left, top, width, rowHeight), QColor(198, 219, 255));
    painter.setFont(bold);
    for (int c = 0; c < headers.size(); ++c) {
        // Cell text is inset 4 points from both column edges, so a 40-point column leaves 32
        // points for text.
        painter.drawText(QRect(x + 4, top, widths.at(c) - 8, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         headers.at(c));
        x += widths.at(c);
    }
    painter.setFont(normal);
    top += rowHeight;
    for (int r = 0; r < rows.size(); ++r) {
        // Odd rows (the second, fourth and so on) get a light stripe before their text is drawn.
        if (r % 2 == 1)
            painter.fillRect(QRect(left, top, width, rowHeight), QColor(247, 247, 247));
        x = left;
        // Rows past the end of rowColours are drawn in black.
        painter.setPen(r < rowColours.size() ? rowColours.at(r) : QColor(Qt::black));
        // Cells beyond the number of widths are skipped.
        for (int c = 0; c < rows.at(r).size() && c < widths.size(); ++c) {
            painter.drawText(QRect(x + 4, top, widths.at(c) - 8, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                             rows.at(r).at(c));
            x += widths.at(c);
        }
        top += rowHeight;
    }
    painter.setPen(Qt::black);
    // Returns the y just below the last row.
    return top;
}

} // namespace

void TReportPage::printPages(QPrinter& printer)
{
    // Page size, orientation and margins are set on every call, after any print dialog, so the PDF
    // and the printer both get the same A4 portrait layout.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPainter painter(&printer);
    // Lay out in points: the page's printable width is about 510 points.
    const QRectF pageRect = printer.pageLayout().paintRect(QPageLayout::Point);
    // Scaling by dots per inch over 72 lets all drawing below be given in points. At 1200 dpi the
    // scale is about 16.7.
    const double scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    const int width = int(pageRect.width());
    const QString periodText = QStringLiteral("%1（%2 至 %3）")
                                   .arg(m_periodWord, dFrom->date().toString(QStringLiteral("yyyy-MM-dd")),
                                        dTo->date().toString(QStringLiteral("yyyy-MM-dd")));
    QFont titleFont = dpstyle::songFont(16, true);
    QFont textFont = dpstyle::songFont(10);
    // Each page starts with a title band at 0–24, a period line at 24–40 and a rule at 44, so page
    // content begins at y 52.
    auto heading = [&](const QString& title) {
        painter.setFont(titleFont);
        painter.setPen(dpstyle::kTitleColor);
        painter.drawText(QRect(0, 0, width, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.setFont(textFont);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(QRect(0, 24, width, 16), Qt::AlignLeft | Qt::AlignVCenter, periodText);
        painter.setPen(Qt::black);
        painter.drawLine(0, 44, width, 44);
    };

    // Page 1: the class report.
    heading(QStringLiteral("班级表现"));
    if (!m_hasData) {
        painter.drawText(QRect(0, 60, width, 20), Qt::AlignLeft, QStringLiteral("您还没有点评记录！"));
    } else {
        // A chart of its own, laid out at print size without coming on screen.
        TReportChart chart;
        // The chart never appears on screen. show() and processEvents() let it handle its pending
        // events at 620 by 440 before its scene is rendered.
        chart.setAttribute(Qt::WA_DontShowOnScreen);
        chart.resize(620, 440);
        chart.showReport(m_classReport, DPClassChart->titleLines());
        chart.show();
        QCoreApplication::processEvents();
        // The chart is scaled to the full printable width with its aspect ratio kept. At a
        // 510-point width, 440 × 510 / 620 gives about 362 points of height.
        const QRectF target(0, 52, width, chart.height() * double(width) / chart.width());
        chart.chart()->scene()->render(&painter, target, chart.chart()->sceneBoundingRect());
        // The table starts 12 points below the chart; in the example above that is 52 + 361 + 12 =
        // 425.
        int top = 52 + int(chart.height() * double(width) / chart.width()) + 12;
        QList<QStringList> rows;
        QList<QColor> colours;
        for (const TReportItem& item : m_classReport.items) {
            rows.append({item.name, kindText(item.sum != 0 ? item.sum > 0 : item.praise),
                         Tdm::ScoreText(item.sum, true)});
            // Row colours follow the sign of the item sum: grey for zero, blue for positive, red
            // for negative.
            colours.append(item.sum == 0  ? QColor(90, 90, 90)
                           : item.sum > 0 ? QColor(13, 95, 207)
                                          : QColor(200, 36, 36));
        }
        // The space below the chart is shared by the header and the item rows, at 10 to 16 points
        // each. On a 757-point page (A4 less 15 mm margins), with top 425 and 20 items, the row
        // height is (757 − 425 − 4) / 21 = 15.
        const int rowHeight = std::clamp((int(pageRect.height()) - top - 4) / int(rows.size() + 1), 10, 16);
        // Rows of 12 points or less get the 8-point font; taller rows get the 10-point font.
        painter.setFont(dpstyle::songFont(rowHeight <= 12 ? 8 : 10));
        // Column widths are a half, a quarter and the remainder, so together they fill the page
        // width exactly.
        drawTable(painter, top, 0, {QStringLiteral("项目"), QStringLiteral("类别"), QStringLiteral("得分")},
                  rows, {width / 2, width / 4, width - width / 2 - width / 4}, colours, rowHeight);
    }

    // Page 2: the personal list in its order, highlighted rows as on screen.
    printer.newPage();
    heading(QStringLiteral("个人表现"));
    if (!m_hasData) {
        painter.drawText(QRect(0, 60, width, 20), Qt::AlignLeft, QStringLiteral("您还没有点评记录！"));
    } else {
        QList<QStringList> rows;
        QList<QColor> colours;
        // Rows follow m_personRows, the list's current order, and each row is coloured by the
        // highlight state at its index.
        for (int i = 0; i < m_personRows.size(); ++i) {
            const TPersonRow& row = m_personRows.at(i);
            rows.append({row.name, QString::number(row.classNo), Tdm::ScoreText(row.praise, false),
                         Tdm::ScoreText(row.improve, false), Tdm::ScoreText(row.total(), false), row.code});
            colours.append(personRowHighlighted(i) ? dpstyle::kTitleColor : QColor(Qt::black));
        }
        const int top = 52;
        // The page below the heading is shared by the header and the students' rows, at 8 to 16
        // points each. With 45 students the row height is (757 − 52 − 4) / 46 = 15.
        const int rowHeight = std::clamp((int(pageRect.height()) - top - 4) / int(rows.size() + 1), 8, 16);
        // The font size is the row height less 5, and at least 7, so 15-point rows use 10-point
        // text.
        painter.setFont(dpstyle::songFont(std::max(7, rowHeight - 5)));
        // The last column gets the width less 80 per cent of it, about a fifth, after the five
        // fixed shares of 26, 12, 14, 14 and 14 per cent.
        drawTable(painter, top, 0,
                  {QStringLiteral("姓名"), QStringLiteral("座号"), QStringLiteral("表扬"),
                   QStringLiteral("待改进"), QStringLiteral("总分"), QStringLiteral("学号")},
                  rows,
                  {width * 26 / 100, width * 12 / 100, width * 14 / 100, width * 14 / 100, width * 14 / 100,
                   width - width * 80 / 100},
                  colours, rowHeight);
    }
}

// Prints both pages into a PDF at path. Success is judged only by the file being non-empty
// afterwards: an empty string is returned then, and a message naming the path otherwise.
QString TReportPage::printToPdf(const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(QStringLiteral("班级报表"));
    printPages(printer);
    return QFileInfo(path).size() > 0 ? QString() : QStringLiteral("无法写入文件 ") + path;
}

void TReportPage::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("班级报表"));
    QPrintDialog dialog(&printer, window());
    dialog.setWindowTitle(QStringLiteral("打印报表"));
    // Nothing is printed when the dialog is cancelled.
    if (dialog.exec() == QDialog::Accepted)
        printPages(printer);
}
