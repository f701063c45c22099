#pragma once

#include "result.h"

#include <QList>
#include <QString>
#include <QStringList>

class Database;

namespace csvimport {

// Splits CSV text (RFC 4180: commas, double-quoted fields with doubled quotes, CR LF or LF) into
// records; each record keeps the line number it started on.
struct Record
{
    int line = 0;
    QStringList fields;
};
Result<QList<Record>> parse(const QString& text);

struct Summary
{
    int added = 0;
    int updated = 0;
    int classesCreated = 0;
    int photos = 0;
};

// Imports students from a CSV file with the columns code, name, sex, class number, photo file,
// entry year, grade code, class code (a first line of column titles is skipped). Photo files are
// relative to the CSV file's folder. Every row is checked first; any bad row refuses the whole
// file with one message line per problem ("第 N 行：..."), and nothing is stored. Missing grades
// and classes are created.
Result<Summary> importStudents(Database& db, const QString& school, const QString& csvPath,
                               const QString& photoRoot);

} // namespace csvimport
