/*
 * Renders a report as a pie chart in a chart view. showReport clears the previous chart, sets a
 * multi-line HTML title from the given lines, and adds one slice per item with a nonzero sum. Each
 * slice's size is the absolute points, and its colour comes from sliceColour by kind and running
 * count. Each slice is also recorded in m_slices so callers can read what was drawn.
 */
#include "uReportChart.h"

#include "uDM.h"
#include "uWindowPieces.h"

#include <QChart>
#include <QPieSeries>
#include <QPieSlice>

#include <cstdlib>

TReportChart::TReportChart(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setTitleBrush(QColor(0, 0, 255));
    QFont title = dpstyle::songFont(dpstyle::pointsToPixels(14), true);
    chart->setTitleFont(title);
    chart->setMargins(QMargins(8, 8, 8, 8));
    setChart(chart);
}

// Each kind has its own counter, and the palette repeats past its end; for example, praise slice 9
// takes praise colour 9 % 8 = 1.
QColor TReportChart::sliceColour(bool praise, int n)
{
    static const QColor praiseColours[] = {{13, 95, 207}, {0, 150, 136},  {66, 133, 244}, {46, 125, 50},
                                           {3, 169, 244}, {124, 179, 66}, {57, 73, 171},  {0, 121, 107}};
    static const QColor improveColours[] = {{211, 47, 47}, {245, 124, 0}, {194, 24, 91},
                                            {230, 81, 0},  {183, 28, 28}, {255, 160, 0}};
    if (praise)
        return praiseColours[n % std::size(praiseColours)];
    return improveColours[n % std::size(improveColours)];
}

void TReportChart::clearReport()
{
    chart()->removeAllSeries();
    chart()->setTitle(QString());
    m_title.clear();
    m_slices.clear();
}

void TReportChart::showReport(const TDPReport& report, const QStringList& titleLines)
{
    clearReport();
    m_title = titleLines;
    QStringList html;
    for (const QString& line : titleLines)
        html.append(line.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
    chart()->setTitle(html.join(QStringLiteral("<br>")));

    auto* series = new QPieSeries;
    series->setPieSize(0.5);
    // The percentages are shares of the summed absolute points. For example, items +3 and -1 give
    // a magnitude of 4, so 75% and 25%.
    int magnitude = 0;
    for (const TReportItem& item : report.items)
        magnitude += std::abs(item.sum);
    int praiseCount = 0;
    int improveCount = 0;
    for (const TReportItem& item : report.items) {
        if (item.sum == 0)
            continue;
        const bool praise = item.sum > 0;
        Slice slice;
        slice.points = item.sum;
        slice.colour = sliceColour(praise, praise ? praiseCount++ : improveCount++);
        // With a zero magnitude there are no slices, since every item is then 0; the guard only
        // avoids dividing by zero. A share of 5 shows as "5.0%", one of 12.5 as "13%".
        const double share = magnitude > 0 ? 100.0 * std::abs(item.sum) / magnitude : 0;
        // Short labels stay inside a narrow chart: whole percents, tenths only below 10 %.
        slice.label = QStringLiteral("%1 %2 %3%")
                          .arg(item.name, Tdm::ScoreText(item.sum, true),
                               QString::number(share, 'f', share < 10 ? 1 : 0));
        QPieSlice* pie = series->append(slice.label, std::abs(item.sum));
        pie->setColor(slice.colour);
        pie->setBorderColor(Qt::white);
        pie->setBorderWidth(1);
        pie->setLabelVisible(true);
        pie->setLabelColor(slice.colour.darker(130));
        pie->setLabelFont(dpstyle::songFont(12));
        pie->setLabelPosition(QPieSlice::LabelOutside);
        pie->setLabelArmLengthFactor(0.12);
        m_slices.append(slice);
    }
    // A lone slice needs no seam.
    if (series->count() == 1)
        series->slices().first()->setBorderColor(series->slices().first()->color());
    chart()->addSeries(series);
}
