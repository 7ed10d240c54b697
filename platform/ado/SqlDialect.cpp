#include "platform/ado/SqlDialect.h"

namespace ado {

// First cut: statements pass unchanged until the token rewriter lands.
std::vector<std::string> TranslateToSQLite(const std::string& sql) { return {sql}; }

}  // namespace ado
