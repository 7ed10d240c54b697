#pragma once
// The embedded Vantrell database: its SQLite schema and demo data, and the creation of a database
// file from them.
#include <string>

// The schema text (tables, indexes, triggers).
const std::string& VantrellSchemaSql();
// The demo data text: the template rows and two companies with regions, terminals and drivers.
const std::string& VantrellDemoDataSql();

// Creates a new database file at `path` with the schema and, when asked, the demo data. Refuses a
// path that already exists (rtl::EInOutError), so no database is overwritten; a failed creation
// leaves no file behind.
void CreateVantrellDatabase(const std::string& path, bool withDemoData);

// The connection string of the embedded provider for a database file.
std::string VantrellConnectionString(const std::string& path);
