/*
 * Runs the few stored procedures the SQLite provider knows, as statements on the host's
 * connection. RunProcedure picks one by its lower-cased name without '@'. Each procedure reads its
 * inputs from params by name without case, runs its statements through host.Run, and writes output
 * values back into params. DeleteCompany works inside a savepoint that it opens and closes with
 * host.Control.
 */
#include "platform/ado/SQLiteProcedures.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "platform/ado/SQLiteStatement.h"
#include "platform/ado/SqlNames.h"
#include "platform/rtl/SysUtils.h"

namespace ado::sqlite {

namespace {

std::string StripAt(const std::string& name) { return !name.empty() && name[0] == '@' ? name.substr(1) : name; }

// Names are matched without case, and a leading '@' is dropped on the parameter's side only, so
// the name asked for is given without one.
TProcParameter* Find(std::vector<TProcParameter>& params, const std::string& name) {
    const std::string n = rtl::LowerCase(name);
    for (auto& p : params)
        if (rtl::LowerCase(StripAt(p.Name)) == n) return &p;
    return nullptr;
}

// Accepts an integer, a double cut toward zero (2.9 gives 2), or a text that is wholly a base-10
// integer ("17" gives 17, while "17x" and "" fail). Any other value, NULL included, raises.
std::int64_t IntegerInput(std::vector<TProcParameter>& params, const std::string& name, const std::string& proc) {
    TProcParameter* p = Find(params, name);
    if (!p)
        throw EADOError("Procedure or function '" + proc + "' expects parameter '@" + name +
                        "', which was not supplied.");
    if (auto i = std::get_if<std::int64_t>(&p->Value)) return *i;
    if (auto d = std::get_if<double>(&p->Value)) return static_cast<std::int64_t>(*d);
    if (auto s = std::get_if<std::string>(&p->Value)) {
        char* end = nullptr;
        long long v = std::strtoll(s->c_str(), &end, 10);
        if (!s->empty() && end && *end == 0) return v;
    }
    throw EADOError("Procedure '" + proc + "': parameter '@" + name + "' needs an integer value");
}

// vt_insert_region / vt_insert_terminal: a new row under its parent; its id goes to "Identity".
TResultSet InsertChild(TProcedureHost& host, std::vector<TProcParameter>& params, const std::string& table,
                       const std::string& parent) {
    const std::string proc = table == "vt_region" ? "vt_insert_region" : "vt_insert_terminal";
    std::int64_t parentId = IntegerInput(params, parent, proc);
    // Table and column come from RunProcedure's fixed arguments and are joined into the text as
    // they are.
    TStatement stmt(host.Connection(), "insert into " + table + " (" + parent + ") values (?)");
    sqlite3_bind_int64(stmt.get(), 1, parentId);
    host.Run(stmt.get(), proc);
    // Read right after Run, the connection's last inserted rowid is the new child's id.
    const std::int64_t id = sqlite3_last_insert_rowid(host.Connection());
    // A parameter named Identity, in any case, receives the id; a ReturnValue parameter receives
    // 0.
    for (auto& p : params) {
        if (rtl::LowerCase(StripAt(p.Name)) == "identity")
            p.Value = id;
        else if (p.Direction == TParameterDirection::ReturnValue)
            p.Value = std::int64_t{0};
    }
    return {};
}

// DeleteCompany: the rows of the company's drivers in every table that carries DriverId, then every
// row the company owns in every table that carries CompanyId (the templates and the company list
// aside), its terminals, and finally its company row. All or nothing: a savepoint, which also nests
// inside a transaction of the caller.
TResultSet DeleteCompany(TProcedureHost& host, std::vector<TProcParameter>& params) {
    TProcParameter* code = Find(params, "CompanyCode");
    if (!code)
        throw EADOError(
            "Procedure or function 'DeleteCompany' expects parameter '@CompanyCode', which was not supplied.");
    // A code that is not text is bound as an empty text.
    std::string text =
        std::holds_alternative<std::string>(code->Value) ? std::get<std::string>(code->Value) : std::string();
    std::vector<std::int64_t> ids;
    {
        TStatement find(host.Connection(), "select CompanyId from vt_company where CompanyCode = ?");
        sqlite3_bind_text(find.get(), 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(find.get()) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(find.get(), 0));
    }
    auto tablesWith = [&host](const char* column, const char* except) {
        std::vector<std::string> tables;
        // Lists every table that has the column in any case, except the named table and those
        // whose lower-cased name starts with vt_initial; the escape makes the underscore match
        // literally.
        TStatement list(host.Connection(),
                        "select m.name from sqlite_schema m where m.type = 'table' "
                        "and lower(m.name) not like 'vt\\_initial%' escape '\\' and lower(m.name) <> ? "
                        "and exists (select 1 from pragma_table_info(m.name) c where lower(c.name) = ?)");
        sqlite3_bind_text(list.get(), 1, except, -1, SQLITE_STATIC);
        sqlite3_bind_text(list.get(), 2, column, -1, SQLITE_STATIC);
        while (sqlite3_step(list.get()) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
        return tables;
    };
    const std::vector<std::string> driverTables = tablesWith("driverid", "vt_driver");
    const std::vector<std::string> tables = tablesWith("companyid", "vt_company");
    // Terminals hang on regions, not on the company, so they are deleted through vt_region when
    // vt_terminal exists with a key.
    const bool hasTerminal = !host.KeyColumns("vt_terminal").empty();
    host.Control("savepoint DeleteCompany");
    try {
        for (std::int64_t id : ids) {
            std::vector<std::string> statements;
            // Order matters: driver rows and terminals are deleted while vt_driver and vt_region,
            // which carry CompanyId and so are in tables, still hold the rows their subqueries
            // read. The company row goes last.
            for (const auto& t : driverTables)
                statements.push_back("delete from " + QuotedName(t) +
                                     " where DriverId in (select DriverId from vt_driver where CompanyId = ?)");
            if (hasTerminal)
                statements.push_back(
                    "delete from vt_terminal where RegionId in (select RegionId from vt_region where CompanyId = "
                    "?)");
            for (const auto& t : tables) statements.push_back("delete from " + QuotedName(t) + " where CompanyId = ?");
            statements.push_back("delete from vt_company where CompanyId = ?");
            for (const auto& s : statements) {
                TStatement stmt(host.Connection(), s);
                sqlite3_bind_int64(stmt.get(), 1, id);
                host.Run(stmt.get(), s);
            }
        }
        host.Control("release DeleteCompany");
    } catch (...) {
        // Undoes the partial deletes and drops the savepoint; a failure here is swallowed so that
        // the first error reaches the caller.
        try {
            host.Control("rollback to DeleteCompany");
            host.Control("release DeleteCompany");
        } catch (...) {
        }
        throw;
    }
    for (auto& p : params)
        if (p.Direction == TParameterDirection::ReturnValue) p.Value = std::int64_t{0};
    return {};
}

}  // namespace

TResultSet RunProcedure(TProcedureHost& host, const std::string& name, std::vector<TProcParameter>& params) {
    const std::string proc = rtl::LowerCase(StripAt(name));
    if (proc == "vt_insert_region") return InsertChild(host, params, "vt_region", "CompanyId");
    if (proc == "vt_insert_terminal") return InsertChild(host, params, "vt_terminal", "RegionId");
    if (proc == "deletecompany") return DeleteCompany(host, params);
    // Any other name raises, with the name as the caller gave it.
    throw EADOError("Could not find stored procedure '" + name + "'");
}

}  // namespace ado::sqlite
