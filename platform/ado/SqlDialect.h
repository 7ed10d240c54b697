#pragma once
// The dialect adapter: turns the SQL Server forms the program sends into SQLite statements.
//
// Recognised forms: `select top N ...` (also inside parentheses), `if exists (select * from
// dbo.sysobjects where id = object_id(N'[t]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) <statement>`,
// `INSERT t(...)` without INTO, `INSERT ... (SELECT ...)`, `DELETE t` without FROM, `N'...'` texts,
// `dbo.` name prefixes, and batches of several statements without separators in which
// `declare @x <type>` and `set @x = (...)` only declare and assign a variable that nothing reads, and
// table hints that only take more locks (`with (updlock, holdlock)`), which are dropped.
// Everything else that only SQL Server knows (procedure calls, variables that are read, other table hints,
// SQL Server functions, UPDATE/DELETE with a second FROM, ...) is refused with EADOError.
#include <string>
#include <vector>

namespace ado {

// One SQLite statement of a translated text.
struct TSQLiteStatement {
    std::string Text;
    // When not empty, the statement runs only if a table (or view) of this name exists.
    std::string IfTableExists;
};

// Rewrites one SQL Server text (a statement or a batch) into the SQLite statements that have the same
// effect, in order. Tokens that need no change keep their text and the blanks around them.
std::vector<TSQLiteStatement> TranslateToSQLite(const std::string& sql);

// The translated statements as one text, for display (conditions shown as comments).
std::string TranslatedText(const std::vector<TSQLiteStatement>& statements);

}  // namespace ado
