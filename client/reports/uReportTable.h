#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A table of a report as it leaves the program: a title (the sheet's name), column titles and
// rows whose numbers stay numbers.
struct TReportTable
{
    QString title;
    QStringList headers;
    QList<QVariantList> rows;
    QList<int> widths; // column widths in characters, for the workbook
};

// Writes the tables as the sheets of a .xlsx workbook: a bold header row, frozen below it, the
// given column widths, numbers as numbers. Returns an error text, empty on success.
QString WriteReportWorkbook(const QString& path, const QList<TReportTable>& tables);
// Writes the tables one under the other, an empty line between two, as UTF-8 CSV with a byte-order
// mark (so that spreadsheet programs read the Chinese texts). Returns an error text, empty on success.
QString WriteReportCsv(const QString& path, const QList<TReportTable>& tables);
// One CSV field: quoted when it holds a comma, a quote or a line break.
QString CsvField(const QVariant& value);
