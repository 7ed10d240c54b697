// The data-access suite of tests/platform/ado run a second time, through unixODBC and the SQLite ODBC
// driver on the same demo database.
#include "platform/ado/OdbcProvider.h"
#include "tests/platform/ado/AdoTestFixture.h"
#include "tests/platform/odbc/OdbcTestSupport.h"

namespace {

// The ODBC provider is registered only while a test of this instantiation runs, so that tests of the
// provider registry itself see no provider they did not add.
class TOdbcRegistration : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (std::string(info.test_suite_name()).rfind("Odbc/", 0) == 0) ado::UnregisterProvider("ODBC");
    }
};

const bool Installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TOdbcRegistration);
    return true;
}();

// The tests of the suite that call stored procedures. The embedded provider supplies the Vantrell
// procedures itself; an SQLite database reached through ODBC has none, so on this path they are
// skipped (from the fixture's SetUp, before their body runs).
const char* const ProcedureTests[] = {"InsertProceduresReturnTheNewIds", "DeleteCompanyRemovesTheCompanyAndAllItOwns"};

std::string OdbcConnectionString(const std::string& path) {
    ado::RegisterOdbcProvider();
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        const std::string name = info->name();
        for (const char* test : ProcedureTests)
            if (name.rfind(test, 0) == 0)
                [] { GTEST_SKIP() << "an SQLite data source reached through ODBC has no stored procedures"; }();
    }
    return odbc_test::SQLiteOdbcString(path);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Odbc, AdoDatabaseTest,
                         ::testing::Values(TAdoTestBackend{"SQLiteOdbc", OdbcConnectionString}),
                         [](const auto& info) { return std::string(info.param.Name); });
