/*
 * Holds a table of rows in memory with a cursor, an optional sort order, an optional filter, an
 * edit buffer and a change log. records stays in load order, with posted inserts appended. ordered
 * lists the live record indexes in the active order, view is the part of ordered that the filter
 * lets through, and the cursor pos is an index into view. Each record's sort key is computed once
 * into keys; post moves only the changed record, by binary search, and locate uses a binary search
 * when its fields lead the order and a scan otherwise. Deleted and cancelled rows keep their slots
 * until mergeChangeLog or cancelUpdates compacts them, and delta() reports each change against the
 * row's original.
 */
#include "recordset.h"

#include "filterexpression.h"
#include "gbk.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Inserted rows have no original. Modified rows count in modifiedCount; Unchanged ones are not in
// the change log.
enum class RowStatus : quint8
{
    Unchanged,
    Inserted,
    Modified
};

// A slot keeps its index until compact(), so the record numbers held in ordered, view, deleted and
// keys stay valid across edits and deletions.
struct Record
{
    Row values;
    Row original; // as loaded or last merged; empty for a row inserted since
    RowStatus status = RowStatus::Unchanged;
    bool alive = true; // false once deleted; the slot stays until the next merge or cancel
};

// One field's part of a row's sort key, computed once per row so that sorting and binary
// search never convert texts to GBK inside a comparison.
struct KeyPart
{
    // compareParts compares kinds first, so this order is also the order between kinds. One field
    // always yields the same kind apart from Null: strings and blobs give Bytes, and integers,
    // booleans and date-times give Number.
    enum class Kind : quint8
    {
        Null,
        Number,
        Real,
        Bytes
    }; // nulls sort first
    Kind kind = Kind::Null;
    bool ascii = false; // bytes of a pure ASCII text: equal bytes then mean equal texts
    qint64 number = 0;
    double real = 0;
    QByteArray bytes;
};

// The common prefix decides first, then the shorter array comes first: "ab" < "abc". Only the sign
// of the result is meaningful.
int compareBytes(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0) {
        if (const int c = std::memcmp(a.constData(), b.constData(), size_t(n)))
            return c;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareParts(const KeyPart& a, const KeyPart& b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case KeyPart::Kind::Null:
        return 0;
    case KeyPart::Kind::Number:
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    case KeyPart::Kind::Real:
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
    case KeyPart::Kind::Bytes:
        return compareBytes(a.bytes, b.bytes);
    }
    return 0;
}

// A row's first key field packed into two machine words, in view order, so that a search reads one
// contiguous array instead of chasing view -> key -> text for every step. A tie of heads is settled
// by the full key.
struct SearchEntry
{
    // The first 16 bytes of a Bytes key, or the biased number in head[0].
    quint64 head[2] = {0, 0};
    int rec = -1;
    // Byte counts above 0xffff are all stored as 0xffff; complete() never holds for them anyway.
    quint16 length = 0; // of the bytes, capped
    KeyPart::Kind kind = KeyPart::Kind::Null;
    bool ascii = false;

    // The heads hold the whole field value, so equal heads mean equal values (see proves()).
    bool complete() const
    {
        // A Real is never complete, and neither is a text longer than 16 bytes; for those, equal
        // heads only narrow the search.
        return kind == KeyPart::Kind::Null || kind == KeyPart::Kind::Number ||
               (kind == KeyPart::Kind::Bytes && length <= 16);
    }
    bool sameHead(const SearchEntry& o) const
    {
        return kind == o.kind && head[0] == o.head[0] && head[1] == o.head[1] && length == o.length;
    }
    // True when this row's value certainly equals the searched one: numbers, nulls, and ASCII texts
    // (a non-ASCII text may share its GBK bytes with another, so it is compared as text).
    bool proves(const SearchEntry& wanted) const
    {
        return sameHead(wanted) && complete() && (kind != KeyPart::Kind::Bytes || (ascii && wanted.ascii));
    }
};

SearchEntry searchEntry(const KeyPart& part, int rec)
{
    SearchEntry entry;
    entry.rec = rec;
    entry.kind = part.kind;
    entry.ascii = part.ascii;
    entry.length = quint16(std::min<qsizetype>(part.bytes.size(), 0xffff));
    switch (part.kind) {
    case KeyPart::Kind::Number:
        // Flipping the sign bit makes unsigned order match signed order: -1 becomes
        // 0x7fffffffffffffff and 0 becomes 0x8000000000000000, so comparing heads compares the
        // numbers.
        entry.head[0] = quint64(part.number) ^ (quint64(1) << 63);
        break;
    case KeyPart::Kind::Bytes: {
        // Big-endian, zero-padded: head order agrees with byte order wherever heads differ.
        const auto* bytes = reinterpret_cast<const uchar*>(part.bytes.constData());
        const qsizetype n = std::min<qsizetype>(part.bytes.size(), 16);
        for (qsizetype i = 0; i < n; ++i)
            entry.head[i / 8] |= quint64(bytes[i]) << (8 * (7 - i % 8));
        break;
    }
    case KeyPart::Kind::Null:
    case KeyPart::Kind::Real: // rare as a key: always settled by the full key
        break;
    }
    return entry;
}

bool isAscii(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Texts sort by their GBK bytes, as the classic client sorted Chinese names. ASCII is its own GBK
// form; other texts are converted once each (rows repeat the same names, hence the cache).
class KeyMaker
{
public:
    // Booleans, integers and date-times all become Number keys. An invalid value stays Null,
    // except for strings, where it becomes the empty byte string.
    KeyPart make(const QVariant& v, FieldType type)
    {
        KeyPart part;
        switch (type) {
        case FieldType::String:
            // A null text sorts and compares as "", because it reads as "".
            part.kind = KeyPart::Kind::Bytes;
            part.ascii = true;
            if (v.isValid()) {
                // A QString is read in place, with no conversion through toString().
                const QString text = v.typeId() == QMetaType::QString
                                         ? *static_cast<const QString*>(v.constData())
                                         : v.toString();
                part.ascii = isAscii(text);
                // Latin-1 bytes of an ASCII text are its GBK bytes, so the cache is used only for
                // other texts.
                part.bytes = part.ascii ? text.toLatin1() : gbkBytes(text);
            }
            break;
        case FieldType::Integer:
        case FieldType::Boolean:
            if (v.isValid()) {
                part.kind = KeyPart::Kind::Number;
                part.number = v.toLongLong();
            }
            break;
        case FieldType::DateTime:
            if (v.isValid()) {
                part.kind = KeyPart::Kind::Number;
                // A date-time sorts by its instant: milliseconds since the epoch.
                part.number = v.toDateTime().toMSecsSinceEpoch();
            }
            break;
        case FieldType::Float:
            if (v.isValid()) {
                part.kind = KeyPart::Kind::Real;
                part.real = v.toDouble();
            }
            break;
        case FieldType::Blob:
            if (v.isValid()) {
                part.kind = KeyPart::Kind::Bytes;
                part.bytes = v.toByteArray();
            }
            break;
        }
        return part;
    }

private:
    // The cache lives as long as its KeyMaker, which is created for one computeAllKeys, one post
    // or one findBySearch and dropped afterwards.
    QByteArray gbkBytes(const QString& s)
    {
        auto it = m_gbk.constFind(s);
        if (it == m_gbk.constEnd())
            it = m_gbk.insert(s, gbk::encode(s));
        return it.value();
    }

    QHash<QString, QByteArray> m_gbk;
};

// Names are compared without regard to case; the first match counts.
int fieldIndexIn(const QList<FieldDef>& fields, QStringView name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (QStringView(fields.at(i).name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// "A;B" -> field positions in fields; every name must exist.
Result<QList<int>> resolveFieldNames(const QString& names, const QList<FieldDef>& fields)
{
    QList<int> result;
    // With fields Id and Name, "Name; ;Id" gives {1, 0}: empty parts are skipped and the order of
    // the names is kept. A name given twice appears twice.
    for (QStringView part : QStringView(names).split(u';', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        const int index = fieldIndexIn(fields, part);
        if (index < 0)
            return Error{QStringLiteral("Unknown field \"%1\"").arg(part)};
        result.append(index);
    }
    if (result.isEmpty())
        return Error{QStringLiteral("No field names in \"%1\"").arg(names)};
    return result;
}

int canonicalTypeId(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return QMetaType::QString;
    case FieldType::Integer:
        return QMetaType::LongLong;
    case FieldType::Float:
        return QMetaType::Double;
    case FieldType::Boolean:
        return QMetaType::Bool;
    case FieldType::DateTime:
        return QMetaType::QDateTime;
    case FieldType::Blob:
        return QMetaType::QByteArray;
    }
    return QMetaType::UnknownType;
}

// A null is canonical for every type. A value of the field's exact type can be shared without
// conversion; an invalid QDateTime is not canonical and goes through convert.
bool isCanonical(const QVariant& v, FieldType type)
{
    if (!v.isValid())
        return true;
    if (v.typeId() != canonicalTypeId(type))
        return false;
    return type != FieldType::DateTime || static_cast<const QDateTime*>(v.constData())->isValid();
}

QString formatDateTime(const QDateTime& dt)
{
    // A date without time of day shows as the date alone, as the client's date-time texts do.
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

struct RecordSet::Private
{
    struct IndexDef
    {
        QString name;
        QString fieldNames;
        bool descending = false;
    };
    struct Order
    {
        QList<int> fields; // empty: natural (load) order
        bool descending = false;
    };

    explicit Private(RecordSet* owner)
        : q(owner)
    {
    }

    // The record set that owns this data. checkBrowseMode uses it to call post and cancel, and
    // recalc hands it to the calc handler.
    RecordSet* q;
    bool active = false;
    State state = State::Inactive;
    // The state that recalc leaves while the handler runs; Restore puts it back.
    State stateBeforeCalc = State::Browse;

    // Public field indexes put these first, then calcFields: with three data fields, the second
    // calculated field has index 4.
    QList<FieldDef> fields; // of the packet
    QList<FieldDef> calcFields;
    std::vector<Record> records; // load order; appended rows at the end
    // Only loaded rows are kept here. An inserted row that is deleted leaves no trace.
    std::vector<int> deleted;    // deleted loaded rows, in deletion order
    int insertedCount = 0;
    int modifiedCount = 0;

    std::vector<int> ordered; // live records in the active order
    std::vector<int> view;    // the visible part of ordered
    int pos = -1;             // current position in view; -1 only when view is empty
    // bof and eof are both true exactly when view is empty, except between moveBy and the next
    // move.
    bool bof = true;
    bool eof = true;

    Row buffer; // the row being edited or inserted
    // The record being edited; -1 while inserting, because the new row has no slot until post.
    int editRecord = -1;
    bool bufferModified = false;
    // One value per calculated field, for the current row only; recalc clears them before each
    // run.
    Row calcValues;
    std::function<void(RecordSet&)> calcHandler;

    QString filterText;
    FilterExpression filterExpression;
    FilterPredicate predicate;
    // The filter applies only when filtered is on and a predicate is bound; until the first load,
    // the predicate stays empty.
    bool filtered = false;

    QList<IndexDef> indexDefs;
    QString indexName;
    QString indexFieldNames;
    Order order;
    // Record rec's key fields are keys[rec * k] to keys[rec * k + k - 1]: with k = 2, record 3
    // uses keys[6] and keys[7]. Dead slots keep default (Null) parts.
    std::vector<KeyPart> keys;       // records.size() * order.fields.size()
    std::vector<SearchEntry> search; // view order; valid only while searchValid
    bool searchValid = false;
    // Counts locates since the last change of view; useSearchArray builds the search array on the
    // second one.
    int locatesSinceViewChange = 0;

    QString locateNames; // the last located field list and its resolution
    QList<int> locateFields;

    bool editing() const { return state == State::Edit || state == State::Insert; }
    // While the calc handler runs, cursor moves, edits and loads are refused or ignored, so the
    // handler cannot change the row it is computing.
    bool busy() const { return !active || state == State::CalcFields; }
    bool filterActive() const { return filtered && !predicate.isEmpty(); }

    const Row* currentValues() const
    {
        // Inside the calc handler, the state before it decides, so the handler sees the edit
        // buffer while a row is being edited or inserted.
        const State s = state == State::CalcFields ? stateBeforeCalc : state;
        if (s == State::Edit || s == State::Insert)
            return &buffer;
        if (!active || pos < 0)
            return nullptr;
        return &records[size_t(view[size_t(pos)])].values;
    }

    const KeyPart* keyOf(int rec) const { return keys.data() + size_t(rec) * size_t(order.fields.size()); }

    // The active order; ties keep load order, so the sort is stable and every row has one place.
    bool less(int a, int b) const
    {
        const qsizetype k = order.fields.size();
        if (k > 0) {
            const KeyPart* ka = keyOf(a);
            const KeyPart* kb = keyOf(b);
            for (qsizetype i = 0; i < k; ++i) {
                if (const int c = compareParts(ka[i], kb[i]))
                    return order.descending ? c > 0 : c < 0;
            }
        }
        return a < b;
    }

    // rec's key must already be computed, and the list must be sorted by less.
    std::vector<int>::iterator lowerBound(std::vector<int>& list, int rec) const
    {
        return std::lower_bound(list.begin(), list.end(), rec, [this](int a, int b) { return less(a, b); });
    }

    qsizetype findIn(std::vector<int>& list, int rec) const
    {
        // A record present in a list sorted by less is found by the binary search; a linear scan
        // finds it otherwise.
        auto it = lowerBound(list, rec);
        if (it == list.end() || *it != rec)
            it = std::find(list.begin(), list.end(), rec);
        return it == list.end() ? -1 : it - list.begin();
    }

    bool visible(int rec) const { return !filterActive() || predicate.matches(records[size_t(rec)].values); }

    // keys must already hold records.size() * k parts.
    void computeKey(int rec, KeyMaker& maker)
    {
        const qsizetype k = order.fields.size();
        const Row& values = records[size_t(rec)].values;
        KeyPart* out = keys.data() + size_t(rec) * size_t(k);
        for (qsizetype i = 0; i < k; ++i) {
            const int field = order.fields.at(i);
            out[i] = maker.make(values.at(field), fields.at(field).type);
        }
    }

    void computeAllKeys()
    {
        keys.assign(records.size() * size_t(order.fields.size()), KeyPart());
        if (order.fields.isEmpty())
            return;
        KeyMaker maker;
        for (size_t rec = 0; rec < records.size(); ++rec) {
            if (records[rec].alive)
                computeKey(int(rec), maker);
        }
    }

    void sortAll()
    {
        ordered.clear();
        ordered.reserve(records.size());
        for (size_t rec = 0; rec < records.size(); ++rec) {
            if (records[rec].alive)
                ordered.push_back(int(rec));
        }
        // With no order fields, ordered keeps ascending record indexes, which is load order with
        // posted inserts last.
        if (!order.fields.isEmpty())
            std::sort(ordered.begin(), ordered.end(), [this](int a, int b) { return less(a, b); });
    }

    // Every change of view goes through here or calls it, so the search array never goes stale.
    void viewChanged()
    {
        searchValid = false;
        locatesSinceViewChange = 0;
    }

    void viewInsert(std::vector<int>::iterator at, int rec)
    {
        view.insert(at, rec);
        viewChanged();
    }

    void viewErase(qsizetype at)
    {
        view.erase(view.begin() + at);
        viewChanged();
    }

    // Built on the second locate after a change: a lone locate between edits costs no O(n) build.
    bool useSearchArray()
    {
        if (searchValid)
            return true;
        // The first locate after a change returns false here and searches view directly; the
        // second builds the array. Without order fields, no array is ever built.
        if (++locatesSinceViewChange < 2 || order.fields.isEmpty())
            return false;
        const size_t k = size_t(order.fields.size());
        search.resize(view.size());
        for (size_t p = 0; p < view.size(); ++p)
            search[p] = searchEntry(keys[size_t(view[p]) * k], view[p]);
        searchValid = true;
        return true;
    }

    // What locate() looks for: field positions and values already in the fields' types.
    struct LocateQuery
    {
        // Points into locateFields, which stays unchanged during the locate.
        const QList<int>* fields = nullptr;
        QVarLengthArray<QVariant, 4> values;
    };

    bool rowMatches(int rec, const LocateQuery& query) const
    {
        const Row& row = records[size_t(rec)].values;
        for (qsizetype i = 0; i < query.values.size(); ++i) {
            const int field = query.fields->at(i);
            // Values are compared by field type through fieldvalue::equals, not by their keys.
            if (!fieldvalue::equals(row.at(field), query.values[i], fields.at(field).type))
                return false;
        }
        return true;
    }

    int findByScan(const LocateQuery& query) const
    {
        for (size_t p = 0; p < view.size(); ++p) {
            if (rowMatches(view[p], query))
                return int(p);
        }
        return -1;
    }

    // When the located fields are the leading fields of the order (in any sequence): for each of
    // those order fields, which query value belongs to it. Empty when a binary search cannot work.
    QVarLengthArray<int, 4> orderPrefix(const QList<int>& located) const
    {
        QVarLengthArray<int, 4> prefix;
        const qsizetype k = located.size();
        if (k > order.fields.size())
            return prefix;
        for (qsizetype a = 0; a < k; ++a) {
            for (qsizetype b = a + 1; b < k; ++b) {
                if (located.at(a) == located.at(b))
                    return prefix; // a field named twice
            }
        }
        for (qsizetype j = 0; j < k; ++j) {
            const qsizetype t = located.indexOf(order.fields.at(j));
            // A located field that is not among the leading order fields also gives an empty
            // result.
            if (t < 0)
                return {};
            prefix.append(int(t));
        }
        return prefix;
    }

    // Binary search for the first visible row whose leading key fields equal the query.
    int findBySearch(const LocateQuery& query, const QVarLengthArray<int, 4>& prefix)
    {
        const qsizetype k = prefix.size();
        KeyMaker maker;
        QVarLengthArray<KeyPart, 4> wantedKey;
        for (qsizetype j = 0; j < k; ++j)
            wantedKey.append(maker.make(query.values[prefix[j]], fields.at(order.fields.at(j)).type));
        const bool descending = order.descending;
        // <0: the row comes before the wanted key in view order.
        const auto comparePrefix = [&](int rec) {
            const KeyPart* key = keyOf(rec);
            for (qsizetype j = 0; j < k; ++j) {
                if (const int c = compareParts(key[j], wantedKey[j]))
                    return descending ? -c : c;
            }
            return 0;
        };

        int found = -1;
        qsizetype p = 0;
        if (useSearchArray()) {
            // The head of the first wanted key field, in the same layout as the array entries.
            const SearchEntry wanted = searchEntry(wantedKey[0], -1);
            const auto compareEntry = [&](const SearchEntry& e) {
                int c = 0;
                if (e.kind != wanted.kind)
                    c = e.kind < wanted.kind ? -1 : 1;
                else if (e.head[0] != wanted.head[0])
                    c = e.head[0] < wanted.head[0] ? -1 : 1;
                else if (e.head[1] != wanted.head[1])
                    c = e.head[1] < wanted.head[1] ? -1 : 1;
                else if (k == 1 && e.length == wanted.length && e.complete() && wanted.complete())
                    return 0; // the heads are the whole keys
                else
                    return comparePrefix(e.rec);
                return descending ? -c : c;
            };
            // view is sorted by less, and heads sort like keys wherever they differ, so the
            // entries before the wanted key form one run at the start of the array.
            p = std::partition_point(search.begin(), search.end(),
                                     [&](const SearchEntry& e) { return compareEntry(e) < 0; }) -
                search.begin();
            // Found this way, the row is returned without comparing values, and the loop below
            // does not run, since n is then 0.
            if (k == 1 && p < qsizetype(search.size()) && search[size_t(p)].proves(wanted))
                found = int(p);
        } else {
            p = std::partition_point(view.begin(), view.end(),
                                     [&](int rec) { return comparePrefix(rec) < 0; }) -
                view.begin();
        }
        // Equal keys may still differ as texts (GBK has one "?" for many characters): check values.
        for (const qsizetype n = found < 0 ? qsizetype(view.size()) : 0;
             p < n && comparePrefix(view[size_t(p)]) == 0; ++p) {
            if (rowMatches(view[size_t(p)], query))
                return int(p);
        }
        return found;
    }

    void rebuildView()
    {
        viewChanged();
        if (!filterActive()) {
            view = ordered;
            return;
        }
        view.clear();
        for (int rec : ordered) {
            if (predicate.matches(records[size_t(rec)].values))
                view.push_back(rec);
        }
    }

    // bof is always true here; eof only when there are no rows.
    void moveToFirst()
    {
        pos = view.empty() ? -1 : 0;
        bof = true;
        eof = view.empty();
        recalc();
    }

    // Puts the cursor on a record when it is visible, else on the first row.
    void placeCursor(int rec)
    {
        const qsizetype found = rec >= 0 ? findIn(view, rec) : -1;
        if (found < 0) {
            moveToFirst();
            return;
        }
        pos = int(found);
        bof = eof = false;
        recalc();
    }

    void applyOrder(const Order& newOrder)
    {
        // Pending edits are posted or dropped first, since resorting moves rows and the edit
        // buffer would lose its place; the current record is remembered so that the cursor follows
        // it.
        checkBrowseMode();
        const int current = pos >= 0 ? view[size_t(pos)] : -1;
        order = newOrder;
        computeAllKeys();
        sortAll();
        rebuildView();
        placeCursor(current);
    }

    Result<Order> resolveOrder(const QList<FieldDef>& on) const
    {
        Order result;
        // A named index takes precedence over index field names. A name with no definition gives
        // natural order, not an error.
        if (!indexName.isEmpty()) {
            const IndexDef* def = findIndex(indexName);
            if (!def)
                return result;
            Result<QList<int>> resolved = resolveFieldNames(def->fieldNames, on);
            if (!resolved)
                return Error{QStringLiteral("Index \"%1\": %2").arg(def->name, resolved.error())};
            result.fields = resolved.value();
            result.descending = def->descending;
        } else if (!indexFieldNames.trimmed().isEmpty()) {
            Result<QList<int>> resolved = resolveFieldNames(indexFieldNames, on);
            if (!resolved)
                return Error{QStringLiteral("Index field names: %1").arg(resolved.error())};
            result.fields = resolved.value();
        }
        return result;
    }

    // Points into indexDefs, so it is valid only until that list changes.
    const IndexDef* findIndex(const QString& name) const
    {
        for (const IndexDef& def : indexDefs) {
            if (def.name.compare(name, Qt::CaseInsensitive) == 0)
                return &def;
        }
        return nullptr;
    }

    // Drops dead slots; returns old index -> new index (-1 for dropped).
    std::vector<int> compact()
    {
        // With alive flags T, F, T, remap is {0, -1, 1}. ordered and view must hold only live
        // records when this is called, or they would be mapped to -1.
        const size_t k = size_t(order.fields.size());
        std::vector<int> remap(records.size(), -1);
        std::vector<Record> kept;
        std::vector<KeyPart> keptKeys;
        kept.reserve(records.size());
        keptKeys.reserve(keys.size());
        for (size_t rec = 0; rec < records.size(); ++rec) {
            if (!records[rec].alive)
                continue;
            remap[rec] = int(kept.size());
            kept.push_back(std::move(records[rec]));
            // Keys move with their records, so the stride of k parts per record is kept.
            for (size_t i = 0; i < k; ++i)
                keptKeys.push_back(std::move(keys[rec * k + i]));
        }
        records = std::move(kept);
        keys = std::move(keptKeys);
        for (int& rec : ordered)
            rec = remap[size_t(rec)];
        for (int& rec : view)
            rec = remap[size_t(rec)];
        viewChanged();
        // Dead loaded slots are gone now, so their deletion entries go too. Callers make sure
        // nothing in the change log still needs them.
        deleted.clear();
        return remap;
    }

    // Leaving a row or changing what is visible posts a changed edit buffer and drops an unchanged one.
    void checkBrowseMode()
    {
        if (!editing())
            return;
        if (bufferModified)
            (void)q->post();
        else
            q->cancel();
    }

    void recalc()
    {
        // Does nothing when the handler is already running, so a recalc triggered from inside the
        // handler cannot recurse.
        if (calcFields.isEmpty() || state == State::CalcFields)
            return;
        for (QVariant& v : calcValues)
            v = QVariant();
        if (!calcHandler || !currentValues())
            return;
        // The state is restored on every exit from the handler, a thrown exception included.
        struct Restore
        {
            Private* p;
            ~Restore() { p->state = p->stateBeforeCalc; }
        } restore{this};
        stateBeforeCalc = state;
        state = State::CalcFields;
        calcHandler(*q);
    }

    void resetCursor()
    {
        pos = -1;
        bof = eof = true;
        buffer.clear();
        editRecord = -1;
        bufferModified = false;
    }
};

RecordSet::RecordSet()
    : d(std::make_unique<Private>(this))
{
}

RecordSet::~RecordSet() = default;

Status RecordSet::loadFromPacket(const DataPacket& packet)
{
    // Everything up to the commit below may fail; after it, nothing can, so a failed load leaves
    // the record set as it was.
    if (d->state == State::CalcFields)
        return Error{
            QStringLiteral("A record set cannot be loaded while its calculated fields are computed")};

    // Check everything before touching the record set: a failed load leaves it as it was.
    QList<FieldDef> newFields;
    QList<int> columns; // packet column of each kept field
    for (int i = 0; i < packet.fields.size(); ++i) {
        const FieldDef& field = packet.fields.at(i);
        if (field.name.isEmpty())
            return Error{QStringLiteral("Field %1 of the data packet has no name").arg(i + 1)};
        if (fieldIndexIn(newFields, field.name) >= 0)
            return Error{QStringLiteral("The data packet has the field \"%1\" twice").arg(field.name)};
        // A packet column named like a calculated field is left out of the data fields.
        if (fieldIndexIn(d->calcFields, field.name) >= 0)
            continue; // the calculated field of that name takes its place
        newFields.append(field);
        columns.append(i);
    }
    const bool allColumns = columns.size() == packet.fields.size();

    FilterPredicate predicate;
    if (!d->filterExpression.isEmpty()) {
        // The filter and the order are bound to the new fields before anything is replaced, so an
        // expression or index that no longer fits makes the load fail.
        Result<FilterPredicate> bound = d->filterExpression.bind(newFields);
        if (!bound)
            return Error{bound.error()};
        predicate = std::move(bound.value());
    }
    Result<Private::Order> order = d->resolveOrder(newFields);
    if (!order)
        return Error{order.error()};

    std::vector<Record> records;
    records.reserve(size_t(packet.rows.size()));
    for (qsizetype r = 0; r < packet.rows.size(); ++r) {
        const Row& source = packet.rows.at(r);
        if (source.size() != packet.fields.size())
            return Error{QStringLiteral("Row %1 of the data packet has %2 values for %3 fields")
                             .arg(r + 1)
                             .arg(source.size())
                             .arg(packet.fields.size())};
        // A row can be shared only when no column was dropped, since only then does field f sit at
        // packet column f.
        bool canonical = allColumns;
        for (int f = 0; canonical && f < newFields.size(); ++f)
            canonical = isCanonical(source.at(f), newFields.at(f).type);
        Record record;
        if (canonical) {
            record.values = source; // shared, no copy
        } else {
            record.values.reserve(newFields.size());
            for (int f = 0; f < newFields.size(); ++f) {
                // columns maps each kept field back to its packet column.
                Result<QVariant> value = fieldvalue::convert(source.at(columns.at(f)), newFields.at(f).type);
                if (!value)
                    return Error{QStringLiteral("Row %1, field \"%2\": %3")
                                     .arg(r + 1)
                                     .arg(newFields.at(f).name, value.error())};
                record.values.append(std::move(value.value()));
            }
        }
        // A loaded row starts Unchanged, with its values as its original.
        record.original = record.values;
        records.push_back(std::move(record));
    }

    d->resetCursor();
    d->fields = std::move(newFields);
    d->records = std::move(records);
    d->deleted.clear();
    d->insertedCount = d->modifiedCount = 0;
    d->predicate = std::move(predicate);
    d->locateNames.clear();
    d->locateFields.clear();
    // Calculated fields survive a load; only their values are reset.
    d->calcValues = Row(d->calcFields.size());
    d->active = true;
    d->state = State::Browse;
    d->order = order.value();
    d->computeAllKeys();
    d->sortAll();
    d->rebuildView();
    d->moveToFirst();
    return Status::success();
}

Status RecordSet::copyFrom(const RecordSet& other)
{
    if (!other.isActive())
        return Error{QStringLiteral("The record set to copy from is not open")};
    const DataPacket packet = other.toPacket(); // first, so that copying a record set onto itself works
    // The copy brings no index definitions, and the index definitions of this record set are
    // dropped, so the copy opens in natural order. The filter and calculated fields of this record
    // set stay.
    clearIndexes();
    return loadFromPacket(packet);
}

void RecordSet::close()
{
    // Calculated fields, filter and index definitions outlive close() and apply again on the next
    // load.
    if (d->state == State::CalcFields)
        return;
    d->resetCursor();
    d->active = false;
    d->state = State::Inactive;
    d->fields.clear();
    d->records.clear();
    d->deleted.clear();
    d->insertedCount = d->modifiedCount = 0;
    d->ordered.clear();
    d->view.clear();
    d->viewChanged();
    d->keys.clear();
    d->order = {};
    d->predicate = {};
    d->locateNames.clear();
    d->locateFields.clear();
    d->calcValues = Row(d->calcFields.size());
}

bool RecordSet::isActive() const
{
    return d->active;
}

bool RecordSet::isEmpty() const
{
    return d->view.empty();
}

int RecordSet::recordCount() const
{
    // Counts visible rows only, not filtered-out ones.
    return int(d->view.size());
}

RecordSet::State RecordSet::state() const
{
    return d->state;
}

// Live rows in load order, posted inserts included and deleted rows left out. Calculated fields
// are not part of the packet.
DataPacket RecordSet::toPacket() const
{
    DataPacket packet;
    packet.fields = d->fields;
    packet.rows.reserve(qsizetype(d->records.size()));
    for (const Record& record : d->records) {
        if (record.alive)
            packet.rows.append(record.values);
    }
    return packet;
}

QList<FieldDef> RecordSet::fields() const
{
    return d->fields + d->calcFields;
}

int RecordSet::fieldIndex(QStringView name) const
{
    const int index = fieldIndexIn(d->fields, name);
    if (index >= 0)
        return index;
    const int calc = fieldIndexIn(d->calcFields, name);
    // With three data fields, the second calculated field has index 4.
    return calc < 0 ? -1 : int(d->fields.size()) + calc;
}

void RecordSet::first()
{
    if (d->busy())
        return;
    d->checkBrowseMode();
    d->moveToFirst();
}

void RecordSet::last()
{
    if (d->busy())
        return;
    d->checkBrowseMode();
    // The cursor stands on the last row with eof set; on an empty view pos is -1 and both flags
    // are true.
    d->pos = int(d->view.size()) - 1;
    d->bof = d->view.empty();
    d->eof = true;
    d->recalc();
}

void RecordSet::next()
{
    moveBy(1);
}

void RecordSet::prior()
{
    moveBy(-1);
}

int RecordSet::moveBy(int distance)
{
    if (d->busy() || distance == 0)
        return 0;
    d->checkBrowseMode();
    const qint64 count = qint64(d->view.size());
    if (count == 0) {
        d->bof = d->eof = true;
        return 0;
    }
    // The sum is taken in 64 bits, so a distance near INT_MAX cannot overflow. With 5 rows, pos 3
    // and distance 4, the target is 7 and is clamped to 4: moved is 1 and eof is set. With pos 1
    // and distance -10, the cursor goes to 0, moved is -1 and bof is set.
    const qint64 target = qint64(d->pos) + distance;
    const qint64 clamped = std::clamp<qint64>(target, 0, count - 1);
    const int moved = int(clamped - d->pos);
    d->pos = int(clamped);
    d->bof = distance < 0 && target < 0;
    d->eof = distance > 0 && target >= count;
    // Calculated fields are recomputed only when the row changed.
    if (moved != 0)
        d->recalc();
    return moved;
}

bool RecordSet::eof() const
{
    return d->eof;
}

bool RecordSet::bof() const
{
    return d->bof;
}

int RecordSet::recNo() const
{
    const State s = d->state == State::CalcFields ? d->stateBeforeCalc : d->state;
    // A 1-based position in view. It is 0 while inserting, because the new row has no position
    // yet, and 0 when there is no current row.
    return d->active && s != State::Insert && d->pos >= 0 ? d->pos + 1 : 0;
}

QVariant RecordSet::value(QStringView name) const
{
    return value(fieldIndex(name));
}

QVariant RecordSet::value(int index) const
{
    // Data fields come from the current row, which is the edit buffer while editing or inserting;
    // calculated fields come from calcValues.
    if (index < 0)
        return {};
    if (index < d->fields.size()) {
        const Row* row = d->currentValues();
        return row ? row->at(index) : QVariant();
    }
    index -= int(d->fields.size());
    return index < d->calcValues.size() ? d->calcValues.at(index) : QVariant();
}

QString RecordSet::asString(QStringView name) const
{
    const QVariant v = value(name);
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double:
        // Up to 15 significant digits, shortest form: 0.1 gives "0.1".
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return formatDateTime(v.toDateTime());
    case QMetaType::QByteArray:
        // Blob bytes are read as UTF-8.
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

qint64 RecordSet::asInteger(QStringView name) const
{
    const QVariant v = value(name);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double:
        return qRound64(v.toDouble());
    case QMetaType::QString:
        // A text that does not parse as an integer gives 0.
        return v.toString().trimmed().toLongLong();
    default:
        return 0;
    }
}

double RecordSet::asFloat(QStringView name) const
{
    const QVariant v = value(name);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return v.toDouble();
    case QMetaType::QString:
        return v.toString().trimmed().toDouble();
    default:
        return 0;
    }
}

QDateTime RecordSet::asDateTime(QStringView name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QString) {
        // A text is parsed with the same rules as setValue; one that does not convert gives a null
        // date-time.
        const Result<QVariant> converted = fieldvalue::convert(v, FieldType::DateTime);
        if (converted.ok())
            return converted.value().toDateTime();
    }
    return {};
}

bool RecordSet::isNull(QStringView name) const
{
    // An unknown field name also reads as null.
    return !value(name).isValid();
}

Status RecordSet::setValue(QStringView name, const QVariant& value)
{
    if (!d->active)
        return Error{QStringLiteral("Cannot set \"%1\": the record set is not open").arg(name)};
    const int index = fieldIndex(name);
    if (index < 0)
        return Error{QStringLiteral("Cannot set \"%1\": there is no such field").arg(name)};
    const int calc = index - int(d->fields.size());
    const FieldDef& def = calc >= 0 ? d->calcFields.at(calc) : d->fields.at(index);
    // Calculated fields can be set only from inside the calc handler, data fields only in Edit or
    // Insert state.
    if (calc >= 0 && d->state != State::CalcFields)
        return Error{
            QStringLiteral("Cannot set the calculated field \"%1\" outside its calculation").arg(def.name)};
    if (calc < 0 && !d->editing())
        return Error{
            QStringLiteral("Cannot set \"%1\": the record set is not in edit or insert state").arg(def.name)};
    // The value is converted to the field's type before it is stored, so the buffer always holds
    // canonical values and post can build keys from it.
    Result<QVariant> converted = fieldvalue::convert(value, def.type);
    if (!converted)
        return Error{QStringLiteral("Cannot set \"%1\": %2").arg(def.name, converted.error())};
    if (calc >= 0) {
        d->calcValues[calc] = std::move(converted.value());
        return Status::success();
    }
    d->buffer[index] = std::move(converted.value());
    d->bufferModified = true;
    // Calculated fields follow the edit buffer after each change.
    d->recalc();
    return Status::success();
}

bool RecordSet::locate(const QString& fieldNames, const QVariantList& values)
{
    if (d->busy())
        return false;
    // A pending edit is posted or dropped first, since the cursor may move.
    d->checkBrowseMode();
    // The resolved field list is reused while the same names are located again. loadFromPacket and
    // addCalculatedField clear the cache, so it is resolved again after either.
    if (fieldNames != d->locateNames || d->locateFields.isEmpty()) {
        Result<QList<int>> resolved = resolveFieldNames(fieldNames, d->fields);
        if (!resolved)
            return false;
        d->locateNames = fieldNames;
        d->locateFields = resolved.value();
    }
    Private::LocateQuery query;
    query.fields = &d->locateFields;
    // A count mismatch or an empty view returns false and leaves the cursor where it was.
    if (values.size() != query.fields->size() || d->view.empty())
        return false;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Query values are converted to the field types, so findBySearch builds the same key bytes
        // as the stored rows have.
        Result<QVariant> target = fieldvalue::convert(values.at(i), d->fields.at(query.fields->at(i)).type);
        if (!target)
            return false; // a value the field cannot hold matches no row
        query.values.append(std::move(target.value()));
    }
    const QVarLengthArray<int, 4> prefix = d->orderPrefix(*query.fields);
    const int found = prefix.isEmpty() ? d->findByScan(query) : d->findBySearch(query, prefix);
    if (found < 0)
        return false;
    // The cursor moves only when a row was found.
    d->pos = found;
    d->bof = d->eof = false;
    d->recalc();
    return true;
}

Status RecordSet::append()
{
    if (d->busy())
        return Error{QStringLiteral("Cannot append: the record set is not open")};
    d->checkBrowseMode();
    // The new row starts as all nulls. It has no place in view until post, and pos stays on the
    // row it was on.
    d->buffer = Row(d->fields.size());
    d->editRecord = -1;
    d->bufferModified = false;
    d->state = State::Insert;
    d->bof = d->eof = false;
    d->recalc();
    return Status::success();
}

Status RecordSet::edit()
{
    if (d->busy())
        return Error{QStringLiteral("Cannot edit: the record set is not open")};
    // Calling edit while already editing keeps the buffer and its changes.
    if (d->editing())
        return Status::success();
    if (d->pos < 0)
        return Error{QStringLiteral("Cannot edit: there is no current row")};
    d->editRecord = d->view[size_t(d->pos)];
    d->buffer = d->records[size_t(d->editRecord)].values;
    d->bufferModified = false;
    d->state = State::Edit;
    return Status::success();
}

Status RecordSet::post()
{
    if (!d->editing())
        return Error{QStringLiteral("Cannot post: the record set is not in edit or insert state")};
    const bool inserting = d->state == State::Insert;
    // The state is back to Browse before the keys are rebuilt, so recalc at the end runs in browse
    // state.
    d->state = State::Browse;
    const qsizetype k = d->order.fields.size();
    KeyMaker maker;

    if (inserting) {
        const int rec = int(d->records.size());
        // An inserted row has no original; delta() reports it as an insert.
        d->records.push_back(Record{std::move(d->buffer), Row(), RowStatus::Inserted, true});
        ++d->insertedCount;
        d->keys.resize(d->records.size() * size_t(k));
        d->computeKey(rec, maker);
        // In natural order the new record has the highest index and goes to the end; otherwise it
        // goes to its sorted place.
        d->ordered.insert(d->lowerBound(d->ordered, rec), rec);
        // A new row the filter hides is kept in ordered, but the cursor stays where it was.
        if (d->visible(rec)) {
            const auto it = d->lowerBound(d->view, rec);
            d->pos = int(it - d->view.begin());
            d->viewInsert(it, rec);
        }
    } else {
        const int rec = d->editRecord;
        Record& record = d->records[size_t(rec)];
        // A buffer equal to the stored values changes nothing: no status change, no move.
        if (d->buffer != record.values) {
            const qsizetype viewPos =
                d->pos >= 0 && d->view[size_t(d->pos)] == rec ? d->pos : d->findIn(d->view, rec);
            const qsizetype orderedPos = d->findIn(d->ordered, rec); // with the old key
            // Copied before computeKey overwrites the key in place.
            const std::vector<KeyPart> oldKey(d->keyOf(rec), d->keyOf(rec) + k);
            record.values = std::move(d->buffer);
            // Inserted rows stay Inserted whatever is posted. A loaded row becomes Modified only
            // while it differs from its original.
            if (record.status == RowStatus::Unchanged && record.values != record.original) {
                record.status = RowStatus::Modified;
                ++d->modifiedCount;
            } else if (record.status == RowStatus::Modified && record.values == record.original) {
                record.status = RowStatus::Unchanged; // changed back: nothing left to send
                --d->modifiedCount;
            }
            d->computeKey(rec, maker);
            bool keyChanged = false;
            for (qsizetype i = 0; i < k && !keyChanged; ++i)
                keyChanged = compareParts(oldKey[size_t(i)], d->keyOf(rec)[i]) != 0;
            const bool nowVisible = d->visible(rec);
            // The row is moved in ordered only when its key changed, so a row whose key is
            // unchanged keeps its place among equal keys.
            if (keyChanged && orderedPos >= 0) {
                d->ordered.erase(d->ordered.begin() + orderedPos);
                d->ordered.insert(d->lowerBound(d->ordered, rec), rec);
            }
            // Only a row that was in view and then changed its key or left the filter needs to
            // move; otherwise it stays at pos.
            if ((keyChanged || !nowVisible) && viewPos >= 0) {
                d->viewErase(viewPos);
                if (nowVisible) {
                    const auto it = d->lowerBound(d->view, rec);
                    d->pos = int(it - d->view.begin());
                    d->viewInsert(it, rec);
                } else {
                    // The row left the filter: the cursor stays at its place, on the next row.
                    d->pos = std::min(int(viewPos), int(d->view.size()) - 1);
                }
            }
        }
    }
    d->buffer.clear();
    d->editRecord = -1;
    d->bufferModified = false;
    // Both flags are true only when no row is visible.
    d->bof = d->eof = d->view.empty();
    d->recalc();
    return Status::success();
}

void RecordSet::cancel()
{
    if (!d->editing())
        return;
    const bool inserting = d->state == State::Insert;
    d->state = State::Browse;
    d->buffer.clear();
    d->editRecord = -1;
    d->bufferModified = false;
    if (inserting)
        d->bof = d->eof = d->view.empty();
    d->recalc();
}

Status RecordSet::deleteRecord()
{
    if (d->busy())
        return Error{QStringLiteral("Cannot delete: the record set is not open")};
    // In Insert state, deleting drops only the unposted row.
    if (d->state == State::Insert) {
        cancel();
        return Status::success();
    }
    // Unposted edits are dropped before the row is removed.
    cancel();
    if (d->pos < 0)
        return Error{QStringLiteral("Cannot delete: there is no current row")};
    const int rec = d->view[size_t(d->pos)];
    // The row's key is still current here, so the binary search in findIn finds it.
    if (const qsizetype orderedPos = d->findIn(d->ordered, rec); orderedPos >= 0)
        d->ordered.erase(d->ordered.begin() + orderedPos);
    d->viewErase(d->pos);
    Record& record = d->records[size_t(rec)];
    record.alive = false;
    // A deleted inserted row leaves no trace in the change log; its values are cleared, and the
    // slot stays until compact.
    if (record.status == RowStatus::Inserted) {
        --d->insertedCount;
        record.values.clear();
    } else {
        if (record.status == RowStatus::Modified)
            --d->modifiedCount;
        // A deleted loaded row keeps its original for delta().
        d->deleted.push_back(rec);
    }
    // The next row takes the deleted row's place; deleting the last row leaves the cursor at the end.
    const int count = int(d->view.size());
    d->eof = d->pos >= count;
    d->bof = count == 0;
    d->pos = std::min(d->pos, count - 1);
    d->recalc();
    return Status::success();
}

Status RecordSet::addCalculatedField(const FieldDef& field)
{
    if (d->state == State::CalcFields)
        return Error{QStringLiteral("Cannot add a calculated field while calculating")};
    if (field.name.trimmed().isEmpty())
        return Error{QStringLiteral("A calculated field needs a name")};
    // fieldIndex also looks at the data fields, so a calculated field cannot hide a data field of
    // the same name.
    if (fieldIndex(field.name) >= 0)
        return Error{QStringLiteral("The field \"%1\" already exists").arg(field.name)};
    d->calcFields.append(field);
    d->calcValues.append(QVariant());
    d->locateNames.clear();
    d->recalc();
    return Status::success();
}

void RecordSet::setCalcFieldsHandler(std::function<void(RecordSet&)> handler)
{
    d->calcHandler = std::move(handler);
    d->recalc();
}

int RecordSet::changeCount() const
{
    // deleted holds only loaded rows, so an inserted row that was deleted counts as no change.
    return d->insertedCount + d->modifiedCount + int(d->deleted.size());
}

Delta RecordSet::delta() const
{
    Delta delta;
    // Inserts and modifications come in load order, deletions in the order they were made.
    delta.fields = d->fields;
    for (const Record& record : d->records) {
        if (!record.alive)
            continue;
        if (record.status == RowStatus::Inserted)
            delta.inserts.append(record.values);
        else if (record.status == RowStatus::Modified)
            delta.modifications.append(Delta::Modification{record.original, record.values});
    }
    for (int rec : d->deleted)
        delta.deletions.append(d->records[size_t(rec)].original);
    return delta;
}

void RecordSet::mergeChangeLog()
{
    if (d->busy())
        return;
    // A pending edit is posted or dropped first, then dead slots are dropped and every live row's
    // current values become its original.
    d->checkBrowseMode();
    d->compact();
    for (Record& record : d->records) {
        record.original = record.values;
        record.status = RowStatus::Unchanged;
    }
    d->insertedCount = d->modifiedCount = 0;
}

void RecordSet::cancelUpdates()
{
    if (d->busy())
        return;
    // Unposted edits are dropped; the remembered record is the one the cursor stood on.
    cancel();
    const int current = d->pos >= 0 ? d->view[size_t(d->pos)] : -1;
    for (Record& record : d->records) {
        if (record.status == RowStatus::Inserted) {
            record.alive = false;
            continue;
        }
        // Live Unchanged rows already equal their original and are not copied.
        if (!record.alive || record.status == RowStatus::Modified)
            record.values = record.original;
        record.alive = true;
        record.status = RowStatus::Unchanged;
    }
    d->insertedCount = d->modifiedCount = 0;
    // ordered and view still list the inserted rows that were just marked dead; compact would map
    // those to -1, so both lists are cleared and rebuilt afterwards.
    d->ordered.clear();
    d->view.clear();
    d->viewChanged();
    const std::vector<int> remap = d->compact();
    d->computeAllKeys();
    d->sortAll();
    d->rebuildView();
    // A current row that was an insert maps to -1, and the cursor goes to the first row.
    d->placeCursor(current >= 0 ? remap[size_t(current)] : -1);
}

Status RecordSet::setFilter(const QString& expression)
{
    if (d->state == State::CalcFields)
        return Error{QStringLiteral("Cannot change the filter while calculating")};
    Result<FilterExpression> parsed = FilterExpression::parse(expression);
    // Parsing and binding happen before anything changes, so a bad expression leaves the old
    // filter in place.
    if (!parsed)
        return Error{parsed.error()};
    FilterPredicate predicate;
    if (d->active) {
        Result<FilterPredicate> bound = parsed->bind(d->fields);
        if (!bound)
            return Error{bound.error()};
        predicate = std::move(bound.value());
    }
    d->checkBrowseMode();
    d->filterText = expression;
    d->filterExpression = std::move(parsed.value());
    d->predicate = std::move(predicate);
    // With filtering off, the new expression is only stored; the view stays as it was until
    // setFiltered(true).
    if (d->active && d->filtered) {
        d->rebuildView();
        d->moveToFirst();
    }
    return Status::success();
}

QString RecordSet::filter() const
{
    return d->filterText;
}

// The view is rebuilt and the cursor goes to the first row even when on equals the current
// setting.
void RecordSet::setFiltered(bool on)
{
    if (d->state == State::CalcFields)
        return;
    d->checkBrowseMode();
    d->filtered = on;
    if (d->active) {
        d->rebuildView();
        d->moveToFirst();
    }
}

bool RecordSet::isFiltered() const
{
    return d->filtered;
}

Status RecordSet::setIndexFieldNames(const QString& fieldNames)
{
    if (d->state == State::CalcFields)
        return Error{QStringLiteral("Cannot change the order while calculating")};
    Private::Order order;
    // When not open, the names are only stored and are resolved at the next load by resolveOrder.
    if (d->active && !fieldNames.trimmed().isEmpty()) {
        Result<QList<int>> resolved = resolveFieldNames(fieldNames, d->fields);
        if (!resolved)
            return Error{QStringLiteral("Index field names: %1").arg(resolved.error())};
        order.fields = resolved.value();
    }
    d->indexFieldNames = fieldNames;
    d->indexName.clear();
    if (d->active)
        d->applyOrder(order);
    return Status::success();
}

QString RecordSet::indexFieldNames() const
{
    return d->indexFieldNames;
}

// Adding an index does not change the order. The names are checked against the current fields when
// open, and resolved again at each load.
Status RecordSet::addIndex(const QString& name, const QString& fieldNames, bool descending)
{
    if (name.trimmed().isEmpty())
        return Error{QStringLiteral("An index needs a name")};
    if (d->findIndex(name))
        return Error{QStringLiteral("The index \"%1\" already exists").arg(name)};
    if (fieldNames.trimmed().isEmpty())
        return Error{QStringLiteral("The index \"%1\" has no fields").arg(name)};
    if (d->active) {
        if (Result<QList<int>> resolved = resolveFieldNames(fieldNames, d->fields); !resolved)
            return Error{QStringLiteral("Index \"%1\": %2").arg(name, resolved.error())};
    }
    d->indexDefs.append(Private::IndexDef{name, fieldNames, descending});
    return Status::success();
}

void RecordSet::deleteIndex(const QString& name)
{
    if (d->state == State::CalcFields)
        return;
    const Private::IndexDef* def = d->findIndex(name);
    if (!def)
        return;
    d->indexDefs.removeAt(def - d->indexDefs.constData());
    // Deleting the active index returns the record set to natural order.
    if (d->indexName.compare(name, Qt::CaseInsensitive) == 0) {
        d->indexName.clear();
        if (d->active)
            d->applyOrder({});
    }
}

Status RecordSet::setIndexName(const QString& name)
{
    if (d->state == State::CalcFields)
        return Error{QStringLiteral("Cannot change the order while calculating")};
    // An empty name clears the named index and returns to natural order; index field names are not
    // restored.
    if (name.isEmpty()) {
        const bool hadIndex = !d->indexName.isEmpty();
        d->indexName.clear();
        if (d->active && hadIndex)
            d->applyOrder({});
        return Status::success();
    }
    const Private::IndexDef* def = d->findIndex(name);
    if (!def)
        return Error{QStringLiteral("There is no index named \"%1\"").arg(name)};
    Private::Order order;
    order.descending = def->descending;
    if (d->active) {
        Result<QList<int>> resolved = resolveFieldNames(def->fieldNames, d->fields);
        if (!resolved)
            return Error{QStringLiteral("Index \"%1\": %2").arg(def->name, resolved.error())};
        order.fields = resolved.value();
    }
    d->indexName = def->name;
    // A named index replaces any index field names.
    d->indexFieldNames.clear();
    if (d->active)
        d->applyOrder(order);
    return Status::success();
}

QString RecordSet::indexName() const
{
    return d->indexName;
}

void RecordSet::clearIndexes()
{
    if (d->state == State::CalcFields)
        return;
    d->indexDefs.clear();
    d->indexName.clear();
    d->indexFieldNames.clear();
    if (d->active && !d->order.fields.isEmpty())
        d->applyOrder({});
}

// Replaces any index named "index1" with one on fieldNames and makes it active. When addIndex
// fails, for instance for empty field names, the order stays as it was, unless "index1" was the
// active index: then it falls back to natural order. The cursor ends on the first row either way.
void SortRecordSet(RecordSet& recordSet, const QString& fieldNames, bool descending)
{
    const QString name = QStringLiteral("index1");
    recordSet.deleteIndex(name);
    if (recordSet.addIndex(name, fieldNames, descending))
        (void)recordSet.setIndexName(name);
    recordSet.first();
}
