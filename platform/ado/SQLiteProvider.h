#pragma once
// The embedded provider: an SQLite database file (`Provider=SQLite;Data Source=<file>`).
#include <memory>

#include "platform/ado/Provider.h"

namespace ado {

// A new, unopened SQLite provider. Its database offers the procedures vt_insert_region,
// vt_insert_terminal and DeleteCompany.
std::unique_ptr<TProvider> CreateSQLiteProvider();

// True when a connection string names the SQLite provider.
bool IsSQLiteConnectionString(const std::string& connectionString);

}  // namespace ado
