// The ODBC provider's stored procedure calls.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "platform/ado/OdbcParameterBinder.h"
#include "platform/ado/OdbcProvider.h"
#include "platform/ado/OdbcRowReader.h"
#include "platform/ado/OdbcSupport.h"

namespace ado {

using namespace odbc;

namespace {

// The procedure's own parameter order, when the catalogue gives it, so that callers may list
// parameters in any order.
std::vector<std::string> ProcedureParameterOrder(SQLHDBC dbc, const std::string& name) {
    std::vector<std::string> order;
    auto [schema, proc] = SplitTableName(name);
    TStatementHandle st(dbc);
    if (SQL_SUCCEEDED(SQLProcedureColumns(
            st.get(), nullptr, 0, schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
            schema.empty() ? 0 : SQL_NTS, reinterpret_cast<SQLCHAR*>(proc.data()), SQL_NTS, nullptr, 0))) {
        while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
            std::string column, error;
            SQLSMALLINT kind = 0;
            SQLLEN ind = 0;
            GetLong(st.get(), 4, SQL_C_CHAR, column, error);
            SQLGetData(st.get(), 5, SQL_C_SSHORT, &kind, sizeof kind, &ind);
            if (kind != SQL_RESULT_COL && kind != SQL_RETURN_VALUE) order.push_back(BareParameterName(column));
        }
    }
    return order;
}

// The parameters in the places of the call's markers: in the procedure's order when every one is
// found in it (nullptr: left to the procedure's default), else as given. The return value is
// taken out.
std::vector<TProcParameter*> ArrangeParameters(std::vector<TProcParameter>& params,
                                               const std::vector<std::string>& order, TProcParameter*& returnValue) {
    std::vector<TProcParameter*> slots;
    std::vector<TProcParameter*> rest;
    for (auto& p : params) {
        if (p.Direction == TParameterDirection::ReturnValue)
            returnValue = &p;
        else
            rest.push_back(&p);
    }
    bool ordered = !order.empty();
    for (auto* p : rest)
        if (std::find(order.begin(), order.end(), BareParameterName(p->Name)) == order.end()) ordered = false;
    if (!ordered) return rest;
    size_t last = 0;
    for (size_t i = 0; i < order.size(); ++i)
        for (auto* p : rest)
            if (BareParameterName(p->Name) == order[i]) last = i + 1;
    for (size_t i = 0; i < last; ++i) {
        auto it = std::find_if(rest.begin(), rest.end(),
                               [&](TProcParameter* p) { return BareParameterName(p->Name) == order[i]; });
        slots.push_back(it == rest.end() ? nullptr : *it);
    }
    return slots;
}

// "{? = call name(?,,?)}": an empty place takes the procedure's default.
std::string CallText(const std::string& name, bool returnValue, const std::vector<TProcParameter*>& slots) {
    std::string call = returnValue ? "{? = call " + name : "{call " + name;
    if (!slots.empty()) {
        call += "(";
        for (size_t i = 0; i < slots.size(); ++i) call += std::string(i ? "," : "") + (slots[i] ? "?" : "");
        call += ")";
    }
    call += "}";
    return call;
}

}  // namespace

TResultSet TOdbcProvider::ExecuteProc(const std::string& name, std::vector<TProcParameter>& params) {
    CheckOpen();
    if (FDialect == TDialect::SQLite)
        throw EADOError("Could not find stored procedure '" + name +
                        "': an SQLite database reached through ODBC has no stored procedures");
    FHasInsertIdentity = false;

    const std::vector<std::string> order = ProcedureParameterOrder(FImpl->Dbc, name);
    TProcParameter* returnValue = nullptr;
    const std::vector<TProcParameter*> slots = ArrangeParameters(params, order, returnValue);
    std::string call = CallText(name, returnValue != nullptr, slots);

    TStatementHandle st(FImpl->Dbc, FImpl->CommandTimeout);
    TOdbcParameterBinder binder(st.get());
    std::vector<TProcParameter*> markers;
    if (returnValue) markers.push_back(returnValue);
    for (auto* p : slots)
        if (p) markers.push_back(p);
    for (size_t i = 0; i < markers.size(); ++i)
        if (!binder.BindProcedureParameter(static_cast<SQLUSMALLINT>(i + 1), *markers[i], name))
            Fail(SQL_HANDLE_STMT, st.get(),
                 "Cannot bind parameter @" + BareParameterName(markers[i]->Name) + " of " + name);

    SQLRETURN rc = SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(call.data()), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, st.get(), "Error in procedure " + name);
    // Output values arrive only after every result of the call has been read.
    TResultSet result = ReadProcedureResults(st.get(), name);
    binder.StoreOutputs();
    return result;
}

// The call's first result with columns, every value as text; later results are read and dropped.
TResultSet TOdbcProvider::ReadProcedureResults(void* statement, const std::string& name) {
    SQLHSTMT st = statement;
    TResultSet result;
    bool haveRows = false;
    for (;;) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
        if (columns > 0) {
            TOdbcRowReader reader(st);
            std::vector<TColumnInfo> infos = reader.DescribeProcedureColumns(columns);
            std::vector<std::vector<TValue>> rows;
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                std::vector<TValue> row;
                size_t failed = 0;
                reader.Read(row, failed, infos, name);  // a value the driver cannot give reads as NULL
                rows.push_back(std::move(row));
            }
            if (!haveRows) {
                result.Columns = std::move(infos);
                result.Rows = std::move(rows);
                haveRows = true;
            }
        }
        SQLRETURN rc = SQLMoreResults(st);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st, "Error in procedure " + name);
    }
    return result;
}

}  // namespace ado
