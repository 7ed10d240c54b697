#pragma once
// Names of schemas and tables in the statements the providers build themselves.
#include <string>
#include <utility>
#include <vector>

namespace ado {

// A name in double quotes, each double quote in it doubled: read as that name whatever it holds.
std::string QuotedName(const std::string& name);

// A table as a caller names it, "table" or "schema.table", either part perhaps in double quotes or brackets:
// the schema, as `schemas` spell it, and the table's own name. A dot splits the text where the part before
// it names one of `schemas` (in any letter case), or SQL Server's "dbo", which the dialect adapter drops
// from statements too (no schema then). Otherwise the whole text is the name of a table that the plain name
// reaches.
std::pair<std::string, std::string> SplitSchema(const std::string& table, const std::vector<std::string>& schemas);

}  // namespace ado
