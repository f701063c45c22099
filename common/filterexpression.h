#pragma once

#include "datapacket.h"
#include "result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Values as a record set stores them. Every field holds the one canonical C++ type of its
// FieldType (QString, qint64, double, bool, QDateTime, QByteArray), or an invalid QVariant for null,
// so comparisons never have to guess.
namespace fieldvalue {

// The value in the canonical form for a field of this type, or an error naming the value.
// An empty text given to a non-text field means null, as the client's edit boxes give it.
Result<QVariant> convert(const QVariant& value, FieldType type);

// Exact equality of a stored (canonical) value and a converted one. Null equals null; for text
// fields a null and an empty text are the same, because the client reads both as "".
bool equals(const QVariant& stored, const QVariant& target, FieldType type);

} // namespace fieldvalue

class FilterPredicate;

// A record-set filter: equality comparisons `Field=value` joined by "and" / "or" (case-insensitive,
// "and" binds tighter) and parentheses. A value is a single-quoted text with inner quotes doubled
// ('O''Brien') or an unquoted number. An empty text is a filter that lets every row through.
class FilterExpression
{
public:
    FilterExpression() = default;

    static Result<FilterExpression> parse(const QString& text);
    // A text as a filter value: in single quotes, inner quotes doubled (O'Brien -> 'O''Brien').
    // Build filters from data with it, so that no value can end the text early.
    static QString quoted(const QString& text);

    const QString& text() const { return m_text; }
    bool isEmpty() const { return m_nodes.empty(); }

    // Ties each comparison to a field position and converts its value to the field's type.
    // Fails for a field the list does not have or a value the field cannot hold.
    Result<FilterPredicate> bind(const QList<FieldDef>& fields) const;

private:
    friend class FilterParser;

    struct Node
    {
        enum class Kind : quint8
        {
            Compare,
            And,
            Or
        };
        Kind kind = Kind::Compare;
        std::vector<int> children; // And / Or
        QString field;             // Compare
        QString literal;           // Compare: the text, or the number as written
    };

    QString m_text;
    std::vector<Node> m_nodes; // root last; empty for an empty expression
};

// A filter bound to one field list: a fast test of a row.
class FilterPredicate
{
public:
    FilterPredicate() = default;

    bool isEmpty() const { return m_nodes.empty(); }
    bool matches(const Row& row) const { return m_nodes.empty() || matches(row, int(m_nodes.size()) - 1); }

private:
    friend class FilterExpression;

    struct Node
    {
        enum class Kind : quint8
        {
            Compare,
            And,
            Or
        };
        Kind kind = Kind::Compare;
        FieldType type = FieldType::String;
        int field = -1;
        QVariant value;
        std::vector<int> children;
    };

    bool matches(const Row& row, int node) const;

    std::vector<Node> m_nodes;
};
