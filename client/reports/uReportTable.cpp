/*
 * Turns report tables into files of two kinds: an .xlsx workbook built with libxlsxwriter, one
 * sheet per table, or one CSV text holding every table in turn. Both writers take the tables in
 * list order, put the column titles in the first row and the data rows below them, and return an
 * error text that is empty on success. Each writer builds the whole output in a side file before
 * it takes the target's place.
 */
#include "uReportTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

// Only integer and double variants become spreadsheet numbers; any other type, including a text
// made of digits, is written as text.
bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Sheet names: at most 31 characters, none of []:*?/\ .
QString sheetName(const QString& title, int index)
{
    // Each forbidden character becomes an underscore before the cut to 31, e.g. "A/B" gives "A_B";
    // an empty title at index 0 gives "Sheet1".
    QString name = title;
    for (QChar c : QStringLiteral("[]:*?/\\"))
        name.replace(c, QLatin1Char('_'));
    name = name.left(31);
    return name.isEmpty() ? QStringLiteral("Sheet%1").arg(index + 1) : name;
}

} // namespace

QString WriteReportWorkbook(const QString& path, const QList<TReportTable>& tables)
{
    // The workbook is written beside its place and moved there whole, so that a failure never
    // leaves half a file where a good one was.
    const QString temporary = path + QStringLiteral(".part");
    const QByteArray file = QFile::encodeName(temporary);
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook)
        return QStringLiteral("无法创建文件 ") + path;
    // Both formats belong to the workbook and are shared by every sheet, so they are made once
    // before the table loop.
    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    format_set_bg_color(header, 0xC6DBFF);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_format* number = workbook_add_format(workbook);
    format_set_align(number, LXW_ALIGN_RIGHT);
    for (int t = 0; t < tables.size(); ++t) {
        const TReportTable& table = tables.at(t);
        const QByteArray name = sheetName(table.title, t).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
        // When the library refuses a sheet (null), for instance a name already used, that table is
        // left out and the rest are still written.
        if (!sheet)
            continue;
        for (int c = 0; c < table.headers.size(); ++c) {
            const QByteArray text = table.headers.at(c).toUtf8();
            worksheet_write_string(sheet, 0, lxw_col_t(c), text.constData(), header);
            // A column without a given width gets 12 characters.
            const double width = c < table.widths.size() ? table.widths.at(c) : 12;
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
        worksheet_freeze_panes(sheet, 1, 0);
        // Data rows start at row 1 because row 0 holds the headers.
        for (int r = 0; r < table.rows.size(); ++r) {
            const QVariantList& row = table.rows.at(r);
            for (int c = 0; c < row.size(); ++c) {
                const QVariant& value = row.at(c);
                if (isNumber(value)) {
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), value.toDouble(), number);
                } else {
                    const QByteArray text = value.toString().toUtf8();
                    // An empty text leaves the cell blank instead of writing an empty string.
                    if (!text.isEmpty())
                        worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.constData(),
                                               nullptr);
                }
            }
        }
    }
    // The file is only produced by workbook_close; on its failure the partial .part file is
    // removed.
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary);
        return QString::fromUtf8(lxw_strerror(closed));
    }
    // QFile::rename does not overwrite an existing file, so the old target is removed first.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return QStringLiteral("无法写入文件 ") + path;
    }
    return {};
}

QString CsvField(const QVariant& value)
{
    QString text = value.toString();
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the field is wrapped, e.g. a,"b" becomes "a,""b""".
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString WriteReportCsv(const QString& path, const QList<TReportTable>& tables)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("无法创建文件 ") + path + QStringLiteral("：") + file.errorString();
    QString text;
    for (int t = 0; t < tables.size(); ++t) {
        if (t > 0)
            text += QStringLiteral("\r\n");
        const TReportTable& table = tables.at(t);
        QStringList fields;
        for (const QString& title : table.headers)
            fields.append(CsvField(title));
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        for (const QVariantList& row : table.rows) {
            fields.clear();
            for (const QVariant& value : row)
                fields.append(CsvField(value));
            text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
    }
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file untouched.
    if (!file.commit())
        return QStringLiteral("无法写入文件 ") + path + QStringLiteral("：") + file.errorString();
    return {};
}
