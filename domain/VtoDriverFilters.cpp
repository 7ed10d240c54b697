// The driver object's filters and sort orders: the combined filter clause that every positioning query
// appends, the sort column with the current driver's sort value, and named filter sets in a store.
#include "domain/VtoDriver.h"

#include "foundation/Log4Zerin.h"
#include "foundation/StaticMemory.h"

using namespace rtl;

namespace {

// The marker for no restriction: a text filter holding it adds no condition, and a value equal to
// it in quoted form is dropped.
const std::string AllValue = "[All]";

bool Contains(const std::string& text, char letter) { return text.find(letter) != std::string::npos; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clause builders

std::string TVtoDriver::AddFilterClause(const std::string& clause, const std::string& fieldName, const std::string& op,
                                        const std::string& value) {
    return AddOrFilterClause(clause, fieldName, op, value, "AND");
}

// Appends one condition and puts joiner in between only when clause already has text, so a group
// never starts with AND or OR. The [StartsWith] pseudo-operator becomes a prefix match through
// LikeClause. Any other op sits unchanged between the column expression and value, so value must
// already be an SQL literal such as 'F' or NULL.
std::string TVtoDriver::AddOrFilterClause(const std::string& clause, const std::string& fieldName,
                                          const std::string& op, const std::string& value, const std::string& joiner) {
    // Text filters arrive through SqlQuoted, so [All] is caught in its quoted form and the clause
    // comes back untouched.
    if (Trim(value) == SqlQuoted(AllValue)) return clause;
    std::string part;
    if (op == "[StartsWith]")
        part = " " + ColumnExpression(fieldName) + LikeClause(value);
    else
        part = " " + ColumnExpression(fieldName) + op + value + " ";
    std::string result = clause;
    if (!clause.empty() && !part.empty()) result += " " + joiner + " ";
    return result + part;
}

std::string TVtoDriver::AddIntFilterClause(const std::string& clause, const std::string& fieldName,
                                           const std::string& op, int value) {
    // -1 means no terminal restriction; any other number, zero included, becomes an equality test
    // on the terminal column.
    if (value == -1) return clause;
    return AddFilterClause(clause, fieldName, op, IntToStr(value));
}

std::string TVtoDriver::FilterSuffix() const {
    // Empty when no filter is active; otherwise it starts with " and " so callers can put it
    // straight after their own where condition.
    if (Trim(FCombinedFilterClause).empty()) return "";
    return " and " + FCombinedFilterClause;
}

// ---------------------------------------------------------------------------------------------
// Activation

void TVtoDriver::DeactivateFilters() { FCombinedFilterClause.clear(); }

// Rebuilds FCombinedFilterClause from the filter fields and must run again after any of them
// changes, LoadFilters included. The audit switch, and after it the recent-drivers switch, each
// replace all other filters by returning early.
void TVtoDriver::ActivateFilters() {
    TLog4Zerin::Debug("ActivateFilters", "FFilterEmploymentType: " + FFilterEmploymentType);
    DeactivateFilters();
    std::string& clause = FCombinedFilterClause;

    if (FFilterOnlyDriversNeedAudit) {
        clause = AddFilterClause(clause, GetNeedsAuditFieldName(), " = ", "1");
        return;
    }
    if (FFilterRecentAndActiveDrivers) {
        const std::string termDate = GetTerminationDateFieldName();
        // Keeps drivers with no termination date or one on or after the day 182 days before today;
        // a driver terminated 183 days ago is left out.
        clause += "(" + termDate + " IS NULL OR " + termDate + " >= " + SqlDateTimeLiteral(Date() - 182) + ") ";
        return;
    }

    clause = AddFilterClause(clause, GetGroupCodeFieldName(), " = ", SqlQuoted(FFilterGroupCode));
    clause = AddIntFilterClause(clause, GetTerminalIdFieldName(), " = ", FFilterTerminalId);
    clause = AddFilterClause(clause, GetManagerCodeFieldName(), " = ", SqlQuoted(FFilterManager));
    TLog4Zerin::Debug("ActivateFilter", "CombinedFilterClause 1: " + clause);
    TLog4Zerin::Debug("ActivateFilters", "FFilterEmploymentType: " + FFilterEmploymentType);

    // Each letter set becomes one parenthesised group of alternatives.
    auto appendGroup = [&clause](const std::string& opener, const std::string& sub) {
        if (!sub.empty()) clause += opener + sub + ")";
    };

    if (FFilterEmploymentType != AllValue) {
        std::string sub;
        // The group gets a leading AND only when earlier conditions exist; the first group in an
        // empty clause opens with a bare parenthesis.
        const std::string opener = clause.empty() ? "(" : "AND (";
        const std::string column = GetEmploymentTypeFieldName();
        if (Contains(FFilterEmploymentType, 'F')) {
            sub = AddOrFilterClause(sub, column, " = ", "'F'", "OR");
            sub = AddOrFilterClause(sub, column, " is ", "NULL", "OR");  // no employment type counts as F
        }
        if (Contains(FFilterEmploymentType, 'P')) sub = AddOrFilterClause(sub, column, " = ", "'P'", "OR");
        if (Contains(FFilterEmploymentType, 'I')) sub = AddOrFilterClause(sub, column, " = ", "'I'", "OR");
        TLog4Zerin::Debug("ActivateFilter", "SubClause 1: " + sub);
        appendGroup(opener, sub);
        TLog4Zerin::Debug("ActivateFilter", "CombinedFilterClause 2: " + clause);
    }

    if (FFilterEmployed != AllValue) {
        std::string sub;
        const std::string opener = clause.empty() ? "(" : "AND (";
        const std::string column = GetTerminationDateFieldName();
        // T keeps terminated drivers and A keeps active ones. With both letters the group accepts
        // every row, and with neither the group is empty and appendGroup adds nothing.
        if (Contains(FFilterEmployed, 'T')) sub = AddOrFilterClause(sub, column, " is not ", "NULL", "OR");
        if (Contains(FFilterEmployed, 'A')) sub = AddOrFilterClause(sub, column, " is ", "NULL", "OR");
        TLog4Zerin::Debug("ActivateFilter", "SubClause 1: " + sub);
        appendGroup(opener, sub);
    }
    TLog4Zerin::Debug("ActivateFilter", "CombinedFilterClause 2: " + clause);

    if (FFilterDrivingType == AllValue) {
        TLog4Zerin::Debug("ActivateFilters", "FFilterDrivingType: [All]");
    } else {
        std::string sub;
        const std::string opener = clause.empty() ? "(" : "AND (";
        const std::string column = GetDrivingTypeFieldName();
        if (Contains(FFilterDrivingType, 'L')) sub = AddOrFilterClause(sub, column, " = ", "'L'", "OR");
        if (Contains(FFilterDrivingType, 'K')) sub = AddOrFilterClause(sub, column, " = ", "'K'", "OR");
        if (Contains(FFilterDrivingType, 'R')) {
            sub = AddOrFilterClause(sub, column, " = ", "'R'", "OR");
            sub = AddOrFilterClause(sub, column, " is ", "NULL", "OR");  // no driving type counts as R
        }
        appendGroup(opener, sub);
    }
    TLog4Zerin::Debug("ActivateFilter", "CombinedFilterClause 3: " + clause);

    // The key filter prefix-matches FSortFieldName, so it follows the current sort and applies
    // only under a named sort; SetSortBy must therefore run before this.
    if (FSortBy != "None" && !FFilterKeyField.empty() && FFilterKeyField != AllValue)
        clause = AddFilterClause(clause, FSortFieldName, "[StartsWith]", FFilterKeyField);
    TLog4Zerin::Debug("ActivateFilter", "CombinedFilterClause 4: " + clause);
}

// ---------------------------------------------------------------------------------------------
// Sort orders

void TVtoDriver::SetSortBy(const std::string& Value) {
    struct TSortKey {
        const char* Key;
        std::string Column;
    };
    const TSortKey keys[] = {
        {"Id", GetIdNumberFieldName()},     {"Name", "FullName"},
        {"Ssn", GetSsnFieldName()},         {"AltId", GetAltIdNumberFieldName()},
        {"Soundex", GetSoundexFieldName()},
    };
    // Matching ignores case, but FSortBy keeps the table's spelling, e.g. "ssn" is stored as
    // "Ssn", so the exact comparisons in GetSortFieldValue and ActivateFilters still match.
    const std::string upper = UpperCase(Value);
    for (const TSortKey& key : keys) {
        if (upper == UpperCase(key.Key)) {
            FSortFieldName = key.Column;
            FSortIsUnique = false;
            FSortBy = key.Key;
            return;
        }
    }
    // Any other name, the empty string included, falls back to the driver id column; it is the
    // only sort flagged unique.
    FSortFieldName = GetDriverIdFieldName();
    FSortIsUnique = true;
    FSortBy = "None";
}

std::string TVtoDriver::GetSortFieldValue() {
    if (FSortBy == "Name") return GetFullName();
    if (FSortBy == "Id") return GetIdNumber();
    if (FSortBy == "Ssn") return GetSsn();
    if (FSortBy == "AltId") return GetAltIdNumber();
    if (FSortBy == "Soundex") return GetSoundex();
    return IntToStr(GetId());
}

std::string TVtoDriver::SortValueLiteral() {
    // The id is numeric and goes into SQL unquoted; every named sort value is text and gets
    // quoted.
    if (FSortBy == "None") return GetSortFieldValue();
    return SqlQuoted(GetSortFieldValue());
}

// For Name and Soundex the name leads and the id number follows in parentheses. For other sorts
// the sort value leads with the name in parentheses, e.g. an Ssn sort gives "<ssn> (<full name>)".
// An empty part drops its parentheses.
std::string TVtoDriver::GetBeautifiedSortByValue() {
    if (FSortBy == "Name" || FSortBy == "Soundex") {
        const std::string idNumber = GetIdNumber();
        return GetFullName() + (idNumber.empty() ? "" : " (" + idNumber + ")");
    }
    const std::string fullName = GetFullName();
    return GetSortFieldValue() + (fullName.empty() ? "" : " (" + fullName + ")");
}

// ---------------------------------------------------------------------------------------------
// Named filter sets

void TVtoDriver::LoadFilters(const std::string& user, const std::string& filterName, TQmStaticMemory* sm) {
    // Without a store nothing changes. Keys are the set's name plus a fixed suffix, and each
    // current value is the default, so a key missing from the store leaves its filter as it was.
    // The clause is not rebuilt here; ActivateFilters has to follow.
    if (!sm) return;
    FFilterGroupCode = sm->Get(user, filterName + "_DrFilterGroupCode", FFilterGroupCode);
    FFilterTerminalId = sm->Get(user, filterName + "_DrFilterTerminalId", static_cast<int32_t>(FFilterTerminalId));
    FFilterManager = sm->Get(user, filterName + "_DrFilterManager", FFilterManager);
    FFilterDrivingType = sm->Get(user, filterName + "_DrFilterDrivingType", FFilterDrivingType);
    FFilterEmploymentType = sm->Get(user, filterName + "_DrFilterEmploymentType", FFilterEmploymentType);
    FFilterKeyField = sm->Get(user, filterName + "_DrFilterKeyField", FFilterKeyField);
    FFilterEmployed = sm->Get(user, filterName + "_DrFilterEmployed", FFilterEmployed);
}

void TVtoDriver::SaveFilters(const std::string& user, const std::string& filterName, TQmStaticMemory* sm) {
    // Writes the seven keys that LoadFilters reads, under the same user and set name.
    if (!sm) return;
    sm->Save(user, filterName + "_DrFilterGroupCode", FFilterGroupCode);
    sm->Save(user, filterName + "_DrFilterTerminalId", static_cast<int32_t>(FFilterTerminalId));
    sm->Save(user, filterName + "_DrFilterManager", FFilterManager);
    sm->Save(user, filterName + "_DrFilterDrivingType", FFilterDrivingType);
    sm->Save(user, filterName + "_DrFilterEmploymentType", FFilterEmploymentType);
    sm->Save(user, filterName + "_DrFilterKeyField", FFilterKeyField);
    sm->Save(user, filterName + "_DrFilterEmployed", FFilterEmployed);
}

// ---------------------------------------------------------------------------------------------
// TVtoAdoDriver

std::string TVtoAdoDriver::LikeClause(const std::string& value) {
    // The quotes are doubled so that a key with an apostrophe still makes a valid pattern.
    const std::string quoted = SqlQuoted(value);
    // Strips the outer quotes that SqlQuoted adds and appends %, so the key AB becomes like 'AB%'.
    return " like '" + quoted.substr(1, quoted.size() - 2) + "%' ";
}

void TVtoAdoDriver::ActivateFilters() {
    TVtoDriver::ActivateFilters();
    // First repositions the driver once the query clause has changed.
    First();
}

void TVtoAdoDriver::DeactivateFilters() {
    TVtoDriver::DeactivateFilters();
    First();
}
