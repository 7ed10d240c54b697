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

std::string OdbcConnectionString(const std::string& path) {
    ado::RegisterOdbcProvider();
    return odbc_test::SQLiteOdbcString(path);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Odbc, AdoDatabaseTest,
                         ::testing::Values(TAdoTestBackend{"SQLiteOdbc", OdbcConnectionString, /*Procedures=*/false,
                                                           /*TimeLimits=*/false}),
                         [](const auto& instance) { return std::string(instance.param.Name); });
