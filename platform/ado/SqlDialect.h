#pragma once
// The dialect adapter: turns the SQL Server forms the program sends into SQLite statements.
#include <string>
#include <vector>

namespace ado {

// Rewrites one SQL Server statement text (possibly a batch) into the SQLite statements that have the
// same effect, in order. Only known forms are rewritten; any other SQL Server-only form raises
// EADOError naming the statement. A text without such forms comes back as one statement, unchanged
// apart from the rewritten tokens.
std::vector<std::string> TranslateToSQLite(const std::string& sql);

}  // namespace ado
