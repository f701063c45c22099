#pragma once

#include "uReportModel.h"

#include <QChartView>
#include <QColor>
#include <QStringList>

// The pie chart of a report (class or student). A pie cannot show a negative part, so each slice
// is as large as its item's points either way, and the kind shows in two ways that cannot be
// mixed up: the label carries the signed points ("积极发言 +3分"), and praise items take blues
// and greens while needs-improvement items take reds and oranges.
class TReportChart : public QChartView
{
    Q_OBJECT
public:
    explicit TReportChart(QWidget* parent = nullptr);

    // One slice per item whose sum is not 0; the title's lines under each other.
    void showReport(const TDPReport& report, const QStringList& titleLines);
    void clearReport();

    QStringList titleLines() const { return m_title; }
    struct Slice
    {
        QString label;
        int points = 0; // signed, as the item's sum
        QColor colour;
    };
    const QList<Slice>& slices() const { return m_slices; }

    // The colour of the n-th praise or needs-improvement slice.
    static QColor sliceColour(bool praise, int n);

private:
    QStringList m_title;
    QList<Slice> m_slices;
};
