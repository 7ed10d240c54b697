// The one way both providers quote a name and split a schema from its table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ado/SqlNames.h"

using namespace ado;

namespace {

// Quoting puts double quotes around the name and doubles each double quote inside it, so each
// inner quote of my "old" db comes back written twice; an empty name still gets its pair of
// quotes.
TEST(SqlNames, ANameInQuotesIsReadAsItself) {
    EXPECT_EQ(QuotedName("main"), "\"main\"");
    EXPECT_EQ(QuotedName("my \"old\" db"), "\"my \"\"old\"\" db\"");
    EXPECT_EQ(QuotedName(""), "\"\"");
}

// Schemas match without regard to case and come back spelled as the list holds them (MAIN.T gives
// main). A listed name with a dot, my.db, is matched whole, and main.x.y splits once, keeping x.y.
// An unlisted prefix stays in the table (other.t), but dbo is dropped.
TEST(SqlNames, ASchemaIsSplitFromItsTableOnlyWhereTheConnectionHoldsIt) {
    const std::vector<std::string> schemas = {"main", "temp", "Aux", "my.db"};
    const struct {
        const char* table;
        std::pair<std::string, std::string> split;
    } cases[] = {
        {"t", {"", "t"}},
        {"main.t", {"main", "t"}},
        {"MAIN.T", {"main", "T"}},
        {"aux.t", {"Aux", "t"}},
        {"[aux].[t]", {"Aux", "t"}},
        {"\"temp\".t", {"temp", "t"}},
        {"my.db.t", {"my.db", "t"}},
        {"main.x.y", {"main", "x.y"}},
        {"dbo.t", {"", "t"}},
        {"dbo.[vt_unit]", {"", "vt_unit"}},
        {"other.t", {"", "other.t"}},
        {"[t]", {"", "t"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitSchema(c.table, schemas), c.split) << c.table;
}

}  // namespace
