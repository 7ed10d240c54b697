#pragma once
// The stored procedures the embedded database stands in for: vt_insert_region, vt_insert_terminal and
// DeleteCompany, run as statements on the provider's connection.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado::sqlite {

// What the procedures need of the provider: its connection, and its ways of running a statement.
class TProcedureHost {
public:
    virtual ~TProcedureHost() = default;
    virtual sqlite3* Connection() = 0;
    // Runs a prepared statement as the provider runs its own: its failure raised, kept answers minded.
    virtual TResultSet Run(sqlite3_stmt* stmt, const std::string& sql) = 0;
    // Runs a statement of transaction control (a savepoint, its release).
    virtual void Control(const std::string& sql) = 0;
    virtual std::vector<std::string> KeyColumns(const std::string& table) = 0;
};

// Runs the procedure of the name (with or without "@", in any letter case); raises when there is none.
TResultSet RunProcedure(TProcedureHost& host, const std::string& name, std::vector<TProcParameter>& params);

}  // namespace ado::sqlite
