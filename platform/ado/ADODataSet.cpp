/*
 * Implements the parameter list, the datasets, TADOQuery and TADOCommand, together with the
 * conversions between provider values (TValue) and dataset Variants. Load runs the dataset's
 * CommandText through the connection, builds the field defs, calls ChooseUpdateTable to pick the
 * one table writes go to, and records each row's database values under its key in FStored. Posts
 * and deletes become insert, update and delete texts sent with ExecuteDirect. They are sent at
 * once, or, under ltBatchOptimistic, all inside one transaction by UpdateBatch. After each write,
 * Remember replaces the row's stored values, so the next write matches the row as the database now
 * holds it.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "platform/ado/ADODB.h"
#include "platform/ado/SqlNames.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

// Removes at most one leading '@'.
std::string StripAt(const std::string& name) { return !name.empty() && name[0] == '@' ? name.substr(1) : name; }

// Blob columns are held as ftMemo, and Unknown columns as strings.
data::TFieldType FieldTypeOf(const TColumnInfo& c) {
    switch (c.Type) {
    case TDataType::Integer: return data::ftInteger;
    case TDataType::Float: return data::ftFloat;
    case TDataType::DateTime: return data::ftDateTime;
    case TDataType::Boolean: return data::ftBoolean;
    case TDataType::Memo: return data::ftMemo;
    case TDataType::Blob: return data::ftMemo;
    case TDataType::String:
    case TDataType::Unknown: return data::ftString;
    }
    // Reached only by a value outside the enumerators listed above.
    return data::ftString;
}

// Field types not listed here are sent as strings.
TDataType DataTypeOf(data::TFieldType t) {
    switch (t) {
    case data::ftSmallint:
    case data::ftInteger:
    case data::ftWord:
    case data::ftAutoInc:
    case data::ftLargeint: return TDataType::Integer;
    case data::ftBoolean: return TDataType::Boolean;
    case data::ftFloat:
    case data::ftCurrency: return TDataType::Float;
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime: return TDataType::DateTime;
    case data::ftMemo:
    case data::ftWideMemo: return TDataType::Memo;
    default: return TDataType::String;
    }
}

// A value from the database as the dataset holds it.
data::Variant FromProvider(const TValue& v, TDataType type) {
    // Integers become booleans (nonzero is true) or date-time day numbers when the column type
    // asks for them. Date-time text that does not parse stays a string.
    if (IsNull(v)) return data::Variant();
    if (auto i = std::get_if<std::int64_t>(&v)) {
        if (type == TDataType::Boolean) return data::Variant(*i != 0);
        if (type == TDataType::DateTime) return data::Variant(static_cast<double>(*i));
        return data::Variant(static_cast<long long>(*i));
    }
    if (auto d = std::get_if<double>(&v)) return data::Variant(*d);
    const std::string& s = std::get<std::string>(v);
    if (type == TDataType::DateTime) {
        rtl::TDateTime dt = 0;
        if (ParseSqlDateTime(s, dt)) return data::Variant(dt);
    }
    return data::Variant(s);
}

// A whole float bound for an Integer or Boolean column is sent as an integer: 3.0 becomes 3, while
// 3.5 stays a double. Date-time values are sent as text in the dialect's form.
TValue FromVariant(const data::Variant& v, TDataType type, TDialect dialect) {
    switch (v.GetKind()) {
    case data::Variant::vkNull: return TValue{};
    case data::Variant::vkBoolean: return TValue{std::int64_t{v.BooleanRef() ? 1 : 0}};
    case data::Variant::vkInteger:
        if (type == TDataType::DateTime) return TValue{FormatSqlDateTime(static_cast<double>(v.IntegerRef()), dialect)};
        if (type == TDataType::Float) return TValue{static_cast<double>(v.IntegerRef())};
        return TValue{v.IntegerRef()};
    case data::Variant::vkFloat:
        if (type == TDataType::DateTime) return TValue{FormatSqlDateTime(v.FloatRef(), dialect)};
        if (type == TDataType::Integer || type == TDataType::Boolean) {
            double d = v.FloatRef();
            if (std::floor(d) == d) return TValue{static_cast<std::int64_t>(d)};
        }
        return TValue{v.FloatRef()};
    case data::Variant::vkString: return TValue{std::string(v.StringRef())};
    }
    return TValue{};
}

// "a = ?" or "a is null" for the WHERE of a write.
void AddCondition(std::string& where, std::vector<TValue>& params, const std::string& column, const TValue& value) {
    where += where.empty() ? " where " : " and ";
    // A null is matched with "is null" because "= ?" with a null value matches no row in SQL.
    if (IsNull(value)) {
        where += column + " is null";
    } else {
        where += column + " = ?";
        // Values are appended in marker order, so the caller must build the WHERE after any
        // earlier markers, such as those of a SET.
        params.push_back(value);
    }
}

// A table as statements name it: by its plain name, or with the schema where that could reach another
// table of the name.
std::string TableName(const std::string& schema, const std::string& table) {
    // A schema of letters, digits, '_' or non-ASCII bytes that does not start with a digit is
    // written plain, for example dbo.Orders. Any other schema goes through QuotedName.
    if (schema.empty()) return table;
    const bool plain = std::all_of(schema.begin(), schema.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }) &&
                       !std::isdigit(static_cast<unsigned char>(schema[0]));
    return (plain ? schema : QuotedName(schema)) + "." + table;
}

// The name writes use for the chosen table: that of its columns.
std::string WrittenTable(const std::vector<TColumnInfo>& columns, const std::vector<bool>& writable,
                         const std::string& table) {
    // The schema comes from the first writable column, and all writable columns belong to one
    // table. With no writable column, the bare name is used.
    for (size_t i = 0; i < columns.size() && i < writable.size(); ++i)
        if (writable[i]) return TableName(columns[i].Schema, table);
    return table;
}

const char* const KChangedByOthers =
    "The row cannot be located for writing: it was changed or deleted by someone else since it was read (table ";

}  // namespace

// ---- date-time text ----

bool ParseSqlDateTime(const std::string& text, rtl::TDateTime& value) {
    // Accepts a date, a date followed by a time (separated by 'T' or a space), or a time alone. An
    // optional AM/PM suffix applies to the time.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, n = 0;
    const char* p = text.c_str();
    rtl::TDateTime date = 0;
    // The n >= 8 check rejects short matches such as '1-2-3'. Those fall through to the time
    // parse, which then fails at the '-'.
    if (std::sscanf(p, "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3 && n >= 8) {
        // A well-formed but invalid date rejects the whole text rather than trying it as a time.
        if (!rtl::TryEncodeDate(y, mo, d, date)) return false;
        p += n;
        if (*p == 'T' || *p == ' ') ++p;
        if (!*p) {
            value = date;
            return true;
        }
    }
    // the time of day
    n = 0;
    // When no date matched, p is still at the start, so this reads a time of day alone and date
    // stays 0.
    if (std::sscanf(p, "%2d:%2d%n", &h, &mi, &n) != 2) return false;
    p += n;
    if (*p == ':') {
        ++p;
        n = 0;
        if (std::sscanf(p, "%2d%n", &s, &n) != 1) return false;
        p += n;
        if (*p == '.') {
            ++p;
            int digits = 0;
            while (std::isdigit(static_cast<unsigned char>(*p))) {
                // At most three fraction digits count, and fewer are padded: ".5" gives 500 ms and
                // ".05" gives 50 ms.
                if (digits < 3) ms = ms * 10 + (*p - '0');
                ++digits;
                ++p;
            }
            for (; digits < 3; ++digits) ms *= 10;
        }
    }
    while (*p == ' ') ++p;
    if ((p[0] == 'A' || p[0] == 'a' || p[0] == 'P' || p[0] == 'p') && (p[1] == 'M' || p[1] == 'm')) {
        if (h < 1 || h > 12) return false;
        // 12 AM gives hour 0, 12 PM gives 12, and 7 PM gives 19. A 12-hour suffix on an hour above
        // 12 or below 1 is rejected.
        h = h % 12 + ((p[0] == 'P' || p[0] == 'p') ? 12 : 0);
        p += 2;
    }
    // Any other trailing text rejects the whole value.
    if (*p) return false;
    rtl::TDateTime time = 0;
    if (!rtl::TryEncodeTime(h, mi, s, ms, time)) return false;
    // For a date below zero the time is subtracted, so the value moves further from zero as the
    // hour grows, as it does for positive dates.
    value = date < 0 ? date - time : date + time;
    return true;
}

// Milliseconds are dropped, so a value written and read back loses its fraction of a second.
std::string FormatSqlDateTime(rtl::TDateTime value, TDialect dialect) {
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDate(value, y, mo, d);
    rtl::DecodeTime(value, h, mi, s, ms);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", y, mo, d,
                  dialect == TDialect::SqlServer ? 'T' : ' ', h, mi, s);
    return buf;
}

// ---- parameters ----

TParameter& TParameters::CreateParameter(const std::string& name, data::TFieldType dataType,
                                         TADOParameterDirection direction, int size, const data::Variant& value) {
    // Duplicate names are allowed. FindParam and ParamByName then return the first one.
    FItems.push_back(std::make_unique<TParameter>(name, dataType, direction, size, value));
    return *FItems.back();
}

// Names match without case and ignoring one leading '@' on either side, so "@Id" finds "id".
TParameter* TParameters::FindParam(const std::string& name) {
    const std::string n = rtl::LowerCase(StripAt(name));
    for (auto& p : FItems)
        if (rtl::LowerCase(StripAt(p->GetName())) == n) return p.get();
    return nullptr;
}

TParameter& TParameters::ParamByName(const std::string& name) {
    if (TParameter* p = FindParam(name)) return *p;
    throw EADOError("Parameter '" + name + "' not found");
}

// ---- TCustomADODataSet ----

TCustomADODataSet::TCustomADODataSet() = default;

TCustomADODataSet::~TCustomADODataSet() = default;

void TCustomADODataSet::SetConnection(TADOConnection* value) {
    // CheckInactive is called only when the connection actually changes, so setting the same
    // connection again on an open dataset is allowed.
    if (value != FConnection) CheckInactive();
    FConnection = value;
}

TADOConnection& TCustomADODataSet::Connection() const {
    if (!FConnection) throw EADOError("Missing Connection or ConnectionString");
    return *FConnection;
}

std::vector<TValue> TCustomADODataSet::ParameterValues() const {
    std::vector<TValue> values;
    TParameters& params = const_cast<TParameters&>(FParameters);
    // GetDialect connects on demand, so building the parameter values can open the connection.
    // Date-time parameters are formatted for that dialect.
    const TDialect dialect = FConnection ? FConnection->GetDialect() : TDialect::SQLite;
    for (int i = 0; i < params.GetCount(); ++i) {
        TParameter& p = params.GetItem(i);
        values.push_back(FromVariant(p.GetValue(), DataTypeOf(p.GetDataType()), dialect));
    }
    return values;
}

void TCustomADODataSet::InternalOpen() {
    if (FCommandText.empty()) throw EADOError("CommandText does not return a result set");
    Load();
}

void TCustomADODataSet::Load() {
    // Parameters bind to the '?' markers in the order of the parameter list.
    TResultSet result = Connection().Query(FCommandText, ParameterValues(), FCommandTimeout);
    if (result.Columns.empty()) throw EADOError("CommandText does not return a result set: " + FCommandText);
    FColumns = std::move(result.Columns);
    data::TFieldDefs& defs = GetFieldDefs();
    defs.Clear();
    for (const auto& c : FColumns) {
        const data::TFieldType type = FieldTypeOf(c);
        int size = 0;
        // String columns whose size is unknown are given 8000.
        if (type == data::ftString) size = c.Size > 0 ? c.Size : 8000;
        // A join of tables that share a column name (select * from a join b) repeats the name: the
        // later column is named with a suffix ("Phone_1"), the first keeps the plain name. Writes go by
        // the base column, not by this name.
        std::string name = c.Name;
        // With "Phone" taken, the next repeat becomes "Phone_1" and a third becomes "Phone_2".
        for (int n = 1; defs.IndexOf(name) >= 0; ++n) name = c.Name + "_" + std::to_string(n);
        // Identity columns are never required, so an insert may leave them empty for the database
        // to fill.
        defs.Add(name, type, size, !c.Nullable && !c.Identity);
    }
    // The update table must be chosen before rows are added, because KeyOf needs FKeySlots.
    ChooseUpdateTable();
    ClearRecords();
    FStored.clear();
    for (auto& row : result.Rows) {
        std::vector<data::Variant> values;
        values.reserve(row.size());
        for (size_t i = 0; i < row.size(); ++i) values.push_back(FromProvider(row[i], FColumns[i].Type));
        AddLoadedRecord(std::move(values));
        // Without key slots nothing is stored. Rows are keyed by their original values, and a
        // repeated key keeps the first row's values, because emplace does not overwrite.
        if (!FKeySlots.empty()) FStored.emplace(KeyOf(*GetRecords().back(), false), std::move(row));
    }
}

void TCustomADODataSet::ChooseUpdateTable() {
    FUpdateTable.clear();
    FKeySlots.clear();
    FWritable.assign(FColumns.size(), false);
    FIdentitySlot = -1;
    // Tables of one name in two schemas are two tables.
    auto sameTable = [](const TColumnInfo& a, const TColumnInfo& b) {
        return rtl::SameText(a.Table, b.Table) && rtl::SameText(a.Schema, b.Schema);
    };
    // Each distinct (schema, table) pair is listed once, in column order. Only columns that name
    // both a table and a base column count.
    std::vector<const TColumnInfo*> tables;
    for (const auto& c : FColumns)
        if (!c.Table.empty() && !c.BaseColumn.empty() &&
            std::find_if(tables.begin(), tables.end(), [&](const TColumnInfo* t) { return sameTable(*t, c); }) ==
                tables.end())
            tables.push_back(&c);
    if (tables.empty()) return;
    // Succeeds only when every key column is among the result's columns, mapping each to the first
    // column slot of that table. An empty key list fails.
    auto slotsOf = [&](const TColumnInfo& table, const std::vector<std::string>& keys, std::vector<int>& slots) {
        slots.clear();
        for (const auto& k : keys) {
            int found = -1;
            for (size_t i = 0; i < FColumns.size() && found < 0; ++i)
                if (sameTable(FColumns[i], table) && rtl::SameText(FColumns[i].BaseColumn, k))
                    found = static_cast<int>(i);
            if (found < 0) return false;
            slots.push_back(found);
        }
        return !slots.empty();
    };
    const TColumnInfo* chosen = nullptr;
    for (const TColumnInfo* t : tables) {
        std::vector<int> slots;
        const std::string name = t->Schema.empty() ? t->Table : t->Schema + "." + t->Table;
        // KeyColumns is asked once per candidate table until one's whole key is present.
        if (slotsOf(*t, Connection().KeyColumns(name), slots)) {
            chosen = t;
            FKeySlots = slots;
            break;
        }
    }
    // The fallback table has no key slots. Its rows can be inserted, but an update with changed
    // columns and every delete raise EADOError.
    if (!chosen) chosen = tables.front();
    const TColumnInfo table = *chosen;
    FUpdateTable = table.Table;
    std::unordered_set<std::string> written;
    for (size_t i = 0; i < FColumns.size(); ++i) {
        // Only columns of the chosen table that name a base column can be written.
        FWritable[i] = sameTable(FColumns[i], table) && !FColumns[i].BaseColumn.empty();
        // A column that appears twice (select *, DriverId) is written once, from its first place.
        if (FWritable[i] && !written.insert(rtl::LowerCase(FColumns[i].BaseColumn)).second) FWritable[i] = false;
        // The first writable identity column becomes the identity slot. Inserts omit it and read
        // it back afterwards.
        if (FWritable[i] && FColumns[i].Identity && FIdentitySlot < 0) FIdentitySlot = static_cast<int>(i);
    }
}

// Inserted rows, and any row after a write, are keyed by their current values; other rows by their
// original values. Null is encoded as '\x01' and each value is ended by '\0', so (1, null) becomes
// "1\0\x01\0", and ("ab", "c") stays distinct from ("a", "bc").
std::string TCustomADODataSet::KeyOf(const data::TRecordBuffer& record, bool afterWrite) const {
    std::string key;
    for (int k : FKeySlots) {
        const data::Variant& v = afterWrite || record.Status == data::usInserted
                                     ? record.Values.at(static_cast<size_t>(k))
                                     : record.OriginalValue(k);
        key += v.IsNull() ? std::string("\x01") : v.ToString();
        key += '\0';
    }
    return key;
}

void TCustomADODataSet::Remember(const data::TRecordBuffer& record) {
    if (FKeySlots.empty()) return;
    // A modified row's old entry is removed first, so a row whose key changed is stored only under
    // its new key.
    if (record.Status == data::usModified) FStored.erase(KeyOf(record, false));
    std::vector<TValue> now;
    now.reserve(FColumns.size());
    for (size_t i = 0; i < FColumns.size(); ++i) now.push_back(ToProvider(record.Values.at(i), static_cast<int>(i)));
    FStored[KeyOf(record, true)] = std::move(now);
}

// Returns null when there is no key or no row was stored under this row's key. The callers then
// fall back to the record's original values.
const std::vector<TValue>* TCustomADODataSet::Stored(const data::TRecordBuffer& record) const {
    if (FKeySlots.empty()) return nullptr;
    auto it = FStored.find(KeyOf(record, false));
    return it == FStored.end() ? nullptr : &it->second;
}

void TCustomADODataSet::InternalClose() {
    ClearRecords();
    FStored.clear();
}

void TCustomADODataSet::InternalRefresh() { Load(); }

void TCustomADODataSet::CheckWritable() const {
    if (FLockType == ltReadOnly) throw EADOError("The dataset is read-only");
    if (FUpdateTable.empty()) throw EADOError("The rows of this statement cannot be written: " + FCommandText);
}

TValue TCustomADODataSet::ToProvider(const data::Variant& value, int slot) const {
    // Converts by the column's type and the connection's dialect, so date-time values get that
    // dialect's text form.
    return FromVariant(value, FColumns.at(static_cast<size_t>(slot)).Type, FConnection->GetDialect());
}

TCustomADODataSet::TWriteResult TCustomADODataSet::WriteRow(const data::TRecordBuffer& record) {
    CheckWritable();
    TADOConnection& connection = Connection();
    TWriteResult result;
    const size_t columns = FColumns.size();
    const std::string table = WrittenTable(FColumns, FWritable, FUpdateTable);
    std::vector<TValue> params;
    if (record.Status == data::usInserted) {
        std::string names, marks;
        for (size_t i = 0; i < columns; ++i) {
            // The identity column, and nulls the user never set, are left out so the database
            // fills in their defaults.
            if (!FWritable[i] || static_cast<int>(i) == FIdentitySlot) continue;
            const data::Variant& v = record.Values.at(i);
            if (v.IsNull() && !record.IsChanged(static_cast<int>(i))) continue;
            names += (names.empty() ? "" : ", ") + FColumns[i].BaseColumn;
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(ToProvider(v, static_cast<int>(i)));
        }
        // With no column to send, the row is inserted with default values only.
        const std::string sql = names.empty() ? "insert into " + table + " default values"
                                              : "insert into " + table + " (" + names + ") values (" + marks + ")";
        connection.ExecuteDirect(sql, params, FCommandTimeout);
        if (FIdentitySlot >= 0) {
            result.IdentitySlot = FIdentitySlot;
            // The identity is read right after the insert, on the same connection, before any
            // other statement.
            result.Identity = connection.LastIdentity();
        }
        return result;
    }
    // An update: the changed columns, found by the key and by what those columns held when read.
    const std::vector<TValue>* stored = Stored(record);
    // The SET markers come first in params, followed by the WHERE markers, matching their order in
    // the text.
    std::string set, where;
    for (size_t i = 0; i < columns; ++i) {
        if (!FWritable[i] || !record.IsChanged(static_cast<int>(i))) continue;
        set += (set.empty() ? "" : ", ") + FColumns[i].BaseColumn + " = ?";
        params.push_back(ToProvider(record.Values.at(i), static_cast<int>(i)));
    }
    // When no writable column changed, no statement is sent and the write counts as done.
    if (set.empty()) return result;
    if (FKeySlots.empty()) throw EADOError("The table " + table + " has no key to find the row to update");
    auto original = [&](size_t i) {
        // The stored values reflect the row as the database holds it, including earlier writes.
        // Without them, the record's original values are converted.
        return stored ? stored->at(i) : ToProvider(record.OriginalValue(static_cast<int>(i)), static_cast<int>(i));
    };
    for (int k : FKeySlots)
        AddCondition(where, params, FColumns[static_cast<size_t>(k)].BaseColumn, original(static_cast<size_t>(k)));
    for (size_t i = 0; i < columns; ++i) {
        if (!FWritable[i] || !record.IsChanged(static_cast<int>(i))) continue;
        if (std::find(FKeySlots.begin(), FKeySlots.end(), static_cast<int>(i)) != FKeySlots.end()) continue;
        // Memo and blob columns are set when changed but are not used to find the row.
        if (FColumns[i].Type == TDataType::Memo || FColumns[i].Type == TDataType::Blob) continue;
        AddCondition(where, params, FColumns[i].BaseColumn, original(i));
    }
    const std::string sql = "update " + table + " set " + set + where;
    TResultSet r = connection.ExecuteDirect(sql, params, FCommandTimeout);
    // Zero rows means the key or a compared value no longer matches. An unknown count (-1) is not
    // treated as a failure.
    if (r.RowsAffected == 0) throw EADOError(KChangedByOthers + table + ")");
    return result;
}

void TCustomADODataSet::WriteDelete(const data::TRecordBuffer& record) {
    CheckWritable();
    const std::string table = WrittenTable(FColumns, FWritable, FUpdateTable);
    // A delete finds its row by the key alone, using the stored values or, failing that, the
    // original values.
    if (FKeySlots.empty()) throw EADOError("The table " + table + " has no key to find the row to delete");
    const std::vector<TValue>* stored = Stored(record);
    std::string where;
    std::vector<TValue> params;
    for (int k : FKeySlots) {
        const size_t i = static_cast<size_t>(k);
        TValue v = stored ? stored->at(i) : ToProvider(record.OriginalValue(k), k);
        AddCondition(where, params, FColumns[i].BaseColumn, v);
    }
    TResultSet r = Connection().ExecuteDirect("delete from " + table + where, params, FCommandTimeout);
    if (r.RowsAffected == 0) throw EADOError(KChangedByOthers + table + ")");
}

void TCustomADODataSet::InternalPost(data::TRecordBuffer& record, bool inserting) {
    (void)inserting;
    if (FLockType == ltReadOnly) throw EADOError("The dataset is read-only");
    if (FLockType == ltBatchOptimistic) return;  // waits for UpdateBatch
    TWriteResult w = WriteRow(record);
    // The identity goes into the record before Remember, so the stored entry's key and values
    // include it.
    if (w.IdentitySlot >= 0 && !IsNull(w.Identity))
        record.Values.at(static_cast<size_t>(w.IdentitySlot)) = FromProvider(w.Identity, TDataType::Integer);
    Remember(record);
    record.MarkApplied();
}

bool TCustomADODataSet::InternalDelete(data::TRecordBuffer& record) {
    if (FLockType == ltReadOnly) throw EADOError("The dataset is read-only");
    // A row inserted but not yet written needs no delete statement.
    if (record.Status == data::usInserted) return false;  // never written
    // Returns true only for a row read from the database under ltBatchOptimistic, the one case
    // whose delete is still to be written by UpdateBatch.
    if (FLockType == ltBatchOptimistic) return true;
    WriteDelete(record);
    // The stored entry goes only after the delete succeeded, so a failed delete can still find its
    // row.
    FStored.erase(KeyOf(record, false));
    return false;
}

bool TCustomADODataSet::HasPendingUpdates() const {
    if (!GetActive()) return false;
    if (!GetDeletedRecords().empty()) return true;
    for (const auto& r : GetRecords())
        if (r->Status != data::usUnmodified) return true;
    return false;
}

void TCustomADODataSet::UpdateBatch(TAffectRecords affectRecords) {
    (void)affectRecords;  // every pending row is written
    CheckActive();
    if (!HasPendingUpdates()) return;
    TADOConnection& connection = Connection();
    // Write results are collected and applied only after the commit, so a failed batch leaves
    // every row pending and no identity set.
    std::vector<std::pair<data::TRecordBuffer*, TWriteResult>> written;
    // BeginTrans nests. Inside a caller's transaction, a failure here marks that transaction
    // rollback-only instead of undoing it.
    connection.BeginTrans();
    try {
        // Deletes are written first, then inserts and updates in record order.
        for (const auto& r : GetDeletedRecords()) WriteDelete(*r);
        for (const auto& r : GetRecords())
            if (r->Status == data::usInserted || r->Status == data::usModified)
                written.emplace_back(r.get(), WriteRow(*r));
        connection.CommitTrans();
    } catch (...) {
        // An error from the rollback is swallowed so that the original error reaches the caller.
        try {
            connection.RollbackTrans();
        } catch (...) {
        }
        throw;
    }
    // Only now that all is written: identities, stored values and the rows' state.
    while (!GetDeletedRecords().empty()) {
        data::TRecordBuffer& r = *GetDeletedRecords().front();
        FStored.erase(KeyOf(r, false));
        ForgetDeletedRecord(r);
    }
    for (auto& [record, w] : written) {
        // The identity is set before Remember, so the stored key and values include it.
        if (w.IdentitySlot >= 0 && !IsNull(w.Identity))
            SetRecordValue(*record, w.IdentitySlot, FromProvider(w.Identity, TDataType::Integer));
        Remember(*record);
        RecordApplied(*record);
    }
}

// ---- TADOQuery ----

std::int64_t TADOQuery::ExecSQL() {
    TADOConnection* c = GetConnection();
    if (!c) throw EADOError("Missing Connection or ConnectionString");
    std::vector<TValue> values;
    TParameters& params = GetParameters();
    for (int i = 0; i < params.GetCount(); ++i)
        values.push_back(
            FromVariant(params.GetItem(i).GetValue(), DataTypeOf(params.GetItem(i).GetDataType()), c->GetDialect()));
    // Without parameters, Execute sends the text as a Batch.
    return c->Execute(GetCommandText(), values, GetCommandTimeout());
}

// ---- TADOCommand ----

std::int64_t TADOCommand::Execute() {
    if (!FConnection) throw EADOError("Missing Connection or ConnectionString");
    if (FCommandText.empty()) throw EADOError("CommandText is empty");
    const TDialect dialect = FConnection->GetDialect();
    if (FCommandType == cmdStoredProc) {
        std::vector<TProcParameter> params;
        for (int i = 0; i < FParameters.GetCount(); ++i) {
            TParameter& p = FParameters.GetItem(i);
            TProcParameter q;
            // Procedure parameters are named without their '@'.
            q.Name = StripAt(p.GetName());
            q.Type = DataTypeOf(p.GetDataType());
            q.Size = p.GetSize();
            // pdUnknown is sent as an input, like pdInput.
            q.Direction = p.GetDirection() == pdOutput        ? TParameterDirection::Output
                          : p.GetDirection() == pdInputOutput ? TParameterDirection::InputOutput
                          : p.GetDirection() == pdReturnValue ? TParameterDirection::ReturnValue
                                                              : TParameterDirection::Input;
            q.Value = FromVariant(p.GetValue(), q.Type, dialect);
            params.push_back(std::move(q));
        }
        TResultSet r = FConnection->ExecuteProc(FCommandText, params, FCommandTimeout);
        // params was built in the same order as FParameters, so index i refers to the same
        // parameter in both. Only non-input parameters are read back.
        for (int i = 0; i < FParameters.GetCount(); ++i) {
            TParameter& p = FParameters.GetItem(i);
            if (p.GetDirection() == pdInput || p.GetDirection() == pdUnknown) continue;
            p.SetValue(FromProvider(params[static_cast<size_t>(i)].Value, params[static_cast<size_t>(i)].Type));
        }
        return r.RowsAffected;
    }
    // A text command binds its values to the '?' markers in the order of the parameter list.
    std::vector<TValue> values;
    for (int i = 0; i < FParameters.GetCount(); ++i)
        values.push_back(
            FromVariant(FParameters.GetItem(i).GetValue(), DataTypeOf(FParameters.GetItem(i).GetDataType()), dialect));
    return FConnection->Execute(FCommandText, values, FCommandTimeout);
}

}  // namespace ado
