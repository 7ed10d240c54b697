#pragma once
// The literals of a query taken out as parameters, so that queries that differ only in them share one
// prepared statement.
#include <string>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado {

// A query's text with the literals it compares with taken out as parameters (`text`, `values`). False for
// a text this is not sure of: one with parameters or comments of its own, a literal glued to a word (a
// blob), an unterminated quote; and for a text without such literals.
bool TakeOutLiterals(const std::string& sql, std::string& text, std::vector<TValue>& values);

}  // namespace ado
