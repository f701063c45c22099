/*
 * Converts cell values to the canonical kind of their field type and compares them, then parses
 * filter text such as "name='x' and (a=1 or a=2)". FilterParser fills a flat node vector in which
 * a parent refers to its children by index and is always stored after them. FilterExpression::bind
 * resolves each field name to its column and converts each literal once with fieldvalue::convert.
 * FilterPredicate::matches then walks the bound nodes from a given index for each row, comparing
 * with fieldvalue::equals.
 */
#include "filterexpression.h"

#include <QDateTime>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Points into the variant's own storage only when it holds exactly T, with no conversion: a
// variant holding int gives null for qint64.
template<typename T>
const T* peek(const QVariant& v)
{
    return v.typeId() == qMetaTypeId<T>() ? static_cast<const T*>(v.constData()) : nullptr;
}

// Used only in error messages; "unknown" covers an integer cast to FieldType that has no
// enumerator.
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return QStringLiteral("text");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::Float:
        return QStringLiteral("float");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::DateTime:
        return QStringLiteral("date-time");
    case FieldType::Blob:
        return QStringLiteral("blob");
    }
    return QStringLiteral("unknown");
}

// Formats are tried in order and the first valid result wins; a date alone gives midnight, and
// text matching none gives an invalid QDateTime.
QDateTime parseDateTime(const QString& text)
{
    static const QString formats[] = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"),        QStringLiteral("yyyy-MM-dd"),
    };
    for (const QString& format : formats) {
        const QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return dt;
    }
    return {};
}

// Accepts only kinds that become a qint64 without loss; anything else, including a fraction or an
// unsigned value above qint64's maximum, gives nullopt.
std::optional<qint64> toInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return v.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Only whole numbers inside qint64's range; a fraction would silently lose data.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        // " 42 " reads as 42, while "4.0" or "12abc" fails toLongLong and is refused.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Only QString values count; a text of blanks is empty, which lets convert turn it into null for
// non-text fields.
bool isEmptyText(const QVariant& v)
{
    const QString* s = peek<QString>(v);
    return s && s->trimmed().isEmpty();
}

} // namespace

// Null stays null for every type, and a value already in the canonical kind is returned unchanged;
// each case that cannot convert breaks out to the error at the end.
Result<QVariant> fieldvalue::convert(const QVariant& value, FieldType type)
{
    if (value.isNull())
        return QVariant();
    const int id = value.typeId();
    switch (type) {
    case FieldType::String:
        if (id == QMetaType::QString)
            return value;
        if (id == QMetaType::QDateTime)
            return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (id == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        // Other convertible kinds, for example an integer 12, become their text "12".
        if (value.canConvert<QString>())
            return QVariant(value.toString());
        break;
    case FieldType::Integer:
        if (id == QMetaType::LongLong)
            return value;
        if (isEmptyText(value))
            return QVariant();
        if (const auto n = toInteger(value))
            return QVariant(*n);
        break;
    case FieldType::Float:
        if (id == QMetaType::Double)
            return value;
        if (isEmptyText(value))
            return QVariant();
        if (id == QMetaType::QString) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            if (ok)
                return QVariant(d);
        } else if (toInteger(value) || id == QMetaType::Float) {
            return QVariant(value.toDouble());
        }
        break;
    case FieldType::Boolean:
        if (id == QMetaType::Bool)
            return value;
        if (isEmptyText(value))
            return QVariant();
        if (id == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            // Only "true" and "false" in any case, or "1" and "0", are accepted; "yes" ends in the
            // error.
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
                return QVariant(true);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
                return QVariant(false);
        } else if (const auto n = toInteger(value)) {
            return QVariant(*n != 0);
        }
        break;
    case FieldType::DateTime:
        if (id == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? value : QVariant();
        if (id == QMetaType::QDate)
            return QVariant(QDateTime(value.toDate(), QTime(0, 0)));
        if (isEmptyText(value))
            return QVariant();
        if (id == QMetaType::QString) {
            const QDateTime dt = parseDateTime(value.toString().trimmed());
            if (dt.isValid())
                return QVariant(dt);
        }
        break;
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return value;
        // Text is stored as its UTF-8 bytes.
        if (id == QMetaType::QString)
            return QVariant(value.toString().toUtf8());
        break;
    }
    // The message shows the value's text when it has one, otherwise its type name.
    const QString shown =
        value.canConvert<QString>() ? value.toString() : QString::fromLatin1(value.typeName());
    return Error{QStringLiteral("\"%1\" is not a valid %2 value").arg(shown, typeName(type))};
}

// Compares two cells as values of the given field type; fast paths handle both sides already in
// canonical form, and everything else goes through convert.
bool fieldvalue::equals(const QVariant& stored, const QVariant& target, FieldType type)
{
    if (type == FieldType::String) {
        const QString* a = peek<QString>(stored);
        const QString* b = peek<QString>(target);
        if (a && b)
            return *a == *b;
        // Null and "" are one value for texts; anything else is compared by its text.
        const QString sa = a ? *a : (stored.isValid() ? stored.toString() : QString());
        const QString sb = b ? *b : (target.isValid() ? target.toString() : QString());
        return sa == sb;
    }
    // For the other types, null equals only null.
    if (!stored.isValid() || !target.isValid())
        return !stored.isValid() && !target.isValid();
    switch (type) {
    case FieldType::Integer:
        if (const qint64* a = peek<qint64>(stored), *b = peek<qint64>(target); a && b)
            return *a == *b;
        break;
    case FieldType::Float:
        if (const double* a = peek<double>(stored), *b = peek<double>(target); a && b)
            return *a == *b;
        break;
    case FieldType::Boolean:
        if (const bool* a = peek<bool>(stored), *b = peek<bool>(target); a && b)
            return *a == *b;
        break;
    case FieldType::DateTime:
        if (const QDateTime* a = peek<QDateTime>(stored), *b = peek<QDateTime>(target); a && b)
            return *a == *b;
        break;
    case FieldType::Blob:
        if (const QByteArray* a = peek<QByteArray>(stored), *b = peek<QByteArray>(target); a && b)
            return *a == *b;
        break;
    case FieldType::String:
        break;
    }
    // Values that are not yet in canonical form: bring both into it and compare once more.
    const Result<QVariant> a = convert(stored, type);
    const Result<QVariant> b = convert(target, type);
    // For an Integer field, a stored int 12 and a target "12" both become qint64 12 and compare
    // equal; a value that fails conversion equals nothing, not even itself.
    return a.ok() && b.ok() && a.value() == b.value();
}

// Recursive descent over: or-expr := and-expr {"or" and-expr}; and-expr := primary {"and" primary};
// primary := "(" or-expr ")" | name "=" (text | number).
class FilterParser
{
public:
    // Holds references to the text and the caller's node vector, which must outlive the parser;
    // nodes are appended and the vector is never cleared.
    FilterParser(const QString& text, std::vector<FilterExpression::Node>& nodes)
        : m_text(text)
        , m_nodes(nodes)
    {
    }

    // Empty or blank text succeeds with no nodes; text left over after a full expression is an
    // error, so "a=1 b=2" fails at "b", reported as position 5.
    Status parse()
    {
        if (!advance())
            return Status(Error{m_error});
        if (m_token.kind == Tok::End)
            return Status::success();
        if (parseOr(0) < 0)
            return Status(Error{m_error});
        if (m_token.kind != Tok::End) {
            fail(QStringLiteral("unexpected %1").arg(describe(m_token)));
            return Status(Error{m_error});
        }
        return Status::success();
    }

private:
    using Node = FilterExpression::Node;
    enum class Tok
    {
        End,
        Name,
        Text,
        Number,
        Equals,
        Open,
        Close,
        And,
        Or
    };
    struct Token
    {
        Tok kind = Tok::End;
        QString value;
        qsizetype pos = 0;
    };

    // Deep enough for any real filter, shallow enough that hostile input cannot exhaust the stack.
    static constexpr int MaxDepth = 64;

    void fail(const QString& detail) { setError(detail, m_token.pos); }

    void setError(const QString& detail, qsizetype pos)
    {
        // Positions in messages are 1-based: the index plus one.
        m_error = QStringLiteral("Invalid filter \"%1\": %2 at position %3").arg(m_text, detail).arg(pos + 1);
    }

    static QString describe(const Token& t)
    {
        switch (t.kind) {
        case Tok::End:
            return QStringLiteral("end of filter");
        case Tok::Text:
            return QStringLiteral("text '%1'").arg(t.value);
        case Tok::Equals:
            return QStringLiteral("\"=\"");
        case Tok::Open:
            return QStringLiteral("\"(\"");
        case Tok::Close:
            return QStringLiteral("\")\"");
        case Tok::Name:
        case Tok::Number:
        case Tok::And:
        case Tok::Or:
            break;
        }
        // Names, numbers and keywords are shown as written, in quotes.
        return QStringLiteral("\"%1\"").arg(t.value);
    }

    static bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    // Reads the next token into m_token; false with m_error set on a lexical error.
    bool advance()
    {
        const qsizetype n = m_text.size();
        while (m_at < n && m_text.at(m_at).isSpace())
            ++m_at;
        // An End token records the end position, so a message about a missing token points just
        // past the text.
        m_token = Token{Tok::End, QString(), m_at};
        if (m_at >= n)
            return true;
        const QChar c = m_text.at(m_at);
        const qsizetype start = m_at;
        if (c == u'=' || c == u'(' || c == u')') {
            m_token.kind = c == u'=' ? Tok::Equals : c == u'(' ? Tok::Open : Tok::Close;
            m_token.value = c;
            ++m_at;
            return true;
        }
        if (c == u'\'') {
            QString value;
            for (++m_at; m_at < n; ++m_at) {
                if (m_text.at(m_at) != u'\'') {
                    value.append(m_text.at(m_at));
                } else if (m_at + 1 < n && m_text.at(m_at + 1) == u'\'') {
                    value.append(u'\'');
                    ++m_at;
                } else {
                    ++m_at;
                    m_token = Token{Tok::Text, value, start};
                    return true;
                }
            }
            setError(QStringLiteral("unterminated text"), start);
            return false;
        }
        const auto isDigit = [&](qsizetype i) { return i < n && m_text.at(i).isDigit(); };
        // A sign counts only when a digit follows, so "-x" is an unexpected character; a fraction
        // needs a digit after the dot, so "1." reads as "1" and then fails at ".".
        if (c.isDigit() || ((c == u'-' || c == u'+') && isDigit(m_at + 1))) {
            ++m_at;
            while (isDigit(m_at))
                ++m_at;
            if (m_at < n && m_text.at(m_at) == u'.' && isDigit(m_at + 1)) {
                ++m_at;
                while (isDigit(m_at))
                    ++m_at;
            }
            m_token = Token{Tok::Number, m_text.mid(start, m_at - start), start};
            return true;
        }
        if (isNameStart(c)) {
            while (m_at < n && isNameChar(m_text.at(m_at)))
                ++m_at;
            const QString word = m_text.mid(start, m_at - start);
            Tok kind = Tok::Name;
            // The keywords match in any case, so a field named "and" or "or" cannot be written in
            // a filter.
            if (word.compare(QLatin1String("and"), Qt::CaseInsensitive) == 0)
                kind = Tok::And;
            else if (word.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0)
                kind = Tok::Or;
            m_token = Token{kind, word, start};
            return true;
        }
        setError(QStringLiteral("unexpected character \"%1\"").arg(c), start);
        return false;
    }

    // Each returns the index of the parsed node, or -1 with m_error set.
    int parseOr(int depth) { return parseChain(depth, Tok::Or, Node::Kind::Or); }

    // The "or" level parses "and" chains and the "and" level parses primaries, so "and" binds
    // tighter: "a=1 or b=2 and c=3" becomes Or(a=1, And(b=2, c=3)). A chain with one item returns
    // that item, so every And or Or node has at least two children.
    int parseChain(int depth, Tok op, Node::Kind kind)
    {
        std::vector<int> items;
        for (;;) {
            const int item =
                op == Tok::Or ? parseChain(depth, Tok::And, Node::Kind::And) : parsePrimary(depth);
            if (item < 0)
                return -1;
            items.push_back(item);
            if (m_token.kind != op)
                break;
            if (!advance())
                return -1;
        }
        if (items.size() == 1)
            return items.front();
        Node node;
        node.kind = kind;
        node.children = std::move(items);
        m_nodes.push_back(std::move(node));
        return int(m_nodes.size()) - 1;
    }

    // A comparison keeps its literal as written: a text without its quotes, or a number as typed.
    int parsePrimary(int depth)
    {
        if (m_token.kind == Tok::Open) {
            if (depth >= MaxDepth) {
                fail(QStringLiteral("parentheses nested too deeply"));
                return -1;
            }
            const qsizetype open = m_token.pos;
            if (!advance())
                return -1;
            const int inner = parseOr(depth + 1);
            if (inner < 0)
                return -1;
            if (m_token.kind != Tok::Close) {
                fail(QStringLiteral("missing \")\" for the \"(\" at position %1, found %2")
                         .arg(open + 1)
                         .arg(describe(m_token)));
                return -1;
            }
            // Consumes the ")" so the caller sees the token after it.
            return advance() ? inner : -1;
        }
        if (m_token.kind != Tok::Name) {
            fail(QStringLiteral("expected a field name or \"(\", found %1").arg(describe(m_token)));
            return -1;
        }
        Node node;
        node.field = m_token.value;
        if (!advance())
            return -1;
        if (m_token.kind != Tok::Equals) {
            fail(QStringLiteral("expected \"=\" after \"%1\", found %2").arg(node.field, describe(m_token)));
            return -1;
        }
        if (!advance())
            return -1;
        if (m_token.kind != Tok::Text && m_token.kind != Tok::Number) {
            fail(QStringLiteral("expected a quoted text or a number after \"%1=\", found %2")
                     .arg(node.field, describe(m_token)));
            return -1;
        }
        node.literal = m_token.value;
        if (!advance())
            return -1;
        m_nodes.push_back(std::move(node));
        return int(m_nodes.size()) - 1;
    }

    const QString& m_text;
    std::vector<Node>& m_nodes;
    qsizetype m_at = 0;
    Token m_token;
    QString m_error;
};

// The parser fills the expression's node vector in place; on an error the partly built expression
// is discarded.
Result<FilterExpression> FilterExpression::parse(const QString& text)
{
    FilterExpression expression;
    expression.m_text = text;
    FilterParser parser(text, expression.m_nodes);
    if (const Status status = parser.parse(); !status)
        return Error{status.error()};
    return expression;
}

// Reverses the lexer's quoting, so O'Neil becomes 'O''Neil' and parses back to the same text.
QString FilterExpression::quoted(const QString& text)
{
    QString result = text;
    result.replace(u'\'', QLatin1String("''"));
    return u'\'' + result + u'\'';
}

// Nodes are bound one to one and in the same order, so child indices keep their meaning. Field
// names match case-insensitively and the first match wins. Each literal is converted once here, so
// an Integer field given 12 compares against qint64 12, and an empty text '' becomes null and
// matches null cells.
Result<FilterPredicate> FilterExpression::bind(const QList<FieldDef>& fields) const
{
    FilterPredicate predicate;
    predicate.m_nodes.reserve(m_nodes.size());
    for (const Node& node : m_nodes) {
        FilterPredicate::Node bound;
        bound.children = node.children;
        switch (node.kind) {
        case Node::Kind::And:
            bound.kind = FilterPredicate::Node::Kind::And;
            break;
        case Node::Kind::Or:
            bound.kind = FilterPredicate::Node::Kind::Or;
            break;
        case Node::Kind::Compare: {
            bound.kind = FilterPredicate::Node::Kind::Compare;
            for (int i = 0; i < fields.size(); ++i) {
                if (fields.at(i).name.compare(node.field, Qt::CaseInsensitive) == 0) {
                    bound.field = i;
                    break;
                }
            }
            if (bound.field < 0)
                return Error{
                    QStringLiteral("Invalid filter \"%1\": unknown field \"%2\"").arg(m_text, node.field)};
            bound.type = fields.at(bound.field).type;
            if (bound.type == FieldType::Blob)
                return Error{QStringLiteral("Invalid filter \"%1\": the blob field \"%2\" cannot be compared")
                                 .arg(m_text, node.field)};
            // A number given for a text field is compared as written ("0701" stays "0701").
            Result<QVariant> value = fieldvalue::convert(QVariant(node.literal), bound.type);
            if (!value)
                return Error{QStringLiteral("Invalid filter \"%1\": field \"%2\": %3")
                                 .arg(m_text, node.field, value.error())};
            // The converted literal is the canonical value that fieldvalue::equals compares each
            // row cell against.
            bound.value = std::move(value.value());
            break;
        }
        }
        predicate.m_nodes.push_back(std::move(bound));
    }
    return predicate;
}

// Evaluates the node at the given index recursively; And stops at the first false child and Or at
// the first true one. A comparison whose column lies past the end of a short row is false.
bool FilterPredicate::matches(const Row& row, int index) const
{
    const Node& node = m_nodes[size_t(index)];
    switch (node.kind) {
    case Node::Kind::Compare:
        return node.field < row.size() && fieldvalue::equals(row.at(node.field), node.value, node.type);
    case Node::Kind::And:
        for (int child : node.children) {
            if (!matches(row, child))
                return false;
        }
        return true;
    case Node::Kind::Or:
        for (int child : node.children) {
            if (matches(row, child))
                return true;
        }
        return false;
    }
    return false;
}
