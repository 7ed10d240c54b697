// Which strings the ODBC provider takes, how an OLE DB string for SQL Server becomes an ODBC one, and
// that passwords are masked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ado/OdbcConnectionString.h"
#include "platform/ado/OdbcProvider.h"
#include "platform/ado/Provider.h"

using namespace ado;

namespace {

// One row of the translation table: a label that also names the test, the OLE DB string, the ODBC
// driver name handed to the translation, and the exact ODBC string expected back.
struct TTranslationCase {
    const char* Name;
    const char* OleDb;
    const char* Driver;
    const char* Odbc;
};

// FreeTDS rows expect a port given after a comma as Port=, with the instance name dropped,
// "(local)" as localhost, and TDS_Version=7.4;ClientCharset=UTF-8 at the end. Rows for another
// driver expect the driver name in braces, Server as given (instance or ",port" kept), Application
// Name as APP, and none of the FreeTDS settings. A value holding ';' comes back in braces, with a
// '}' inside it doubled, so a;b}c becomes {a;b}}c}.
const TTranslationCase TranslationCases[] = {
    {"stored string with user and password",
     "Provider=SQLOLEDB.1;Password=s3cret;Persist Security Info=True;User ID=sa;Initial Catalog=Vantrell;Data "
     "Source=DISPATCH01",
     "FreeTDS",
     "Driver=FreeTDS;Server=DISPATCH01;Database=Vantrell;UID=sa;PWD=s3cret;TDS_Version=7.4;ClientCharset=UTF-8"},
    {"named instance, no password",
     "Provider=SQLNCLI11;Data Source=DISPATCH01\\VANTRELL;Initial Catalog=Vantrell;User ID=reader", "FreeTDS",
     "Driver=FreeTDS;Server=DISPATCH01\\VANTRELL;Database=Vantrell;UID=reader;TDS_Version=7.4;ClientCharset=UTF-8"},
    {"port wins over the instance name",
     "Provider=MSOLEDBSQL;Data Source=10.0.0.5\\SQLEXPRESS,1433;Initial Catalog=VT;User ID=sa;Password=pw", "FreeTDS",
     "Driver=FreeTDS;Server=10.0.0.5;Port=1433;Database=VT;UID=sa;PWD=pw;TDS_Version=7.4;ClientCharset=UTF-8"},
    {"integrated security drops user and password",
     "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=Vantrell;Data "
     "Source=(local)",
     "FreeTDS",
     "Driver=FreeTDS;Server=localhost;Database=Vantrell;Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8"},
    {"keys in any case, quoted values with separators, tcp prefix",
     "provider=sqloledb;data source=tcp:db.example.com,14330;initial catalog=\"Vantrell;Test\";user "
     "id='ops';password=\"a;b}c\"",
     "FreeTDS",
     "Driver=FreeTDS;Server=db.example.com;Port=14330;Database={Vantrell;Test};UID=ops;PWD={a;b}}c};TDS_Version=7.4;"
     "ClientCharset=UTF-8"},
    {"another SQL Server driver takes instance and port in Server",
     "Provider=SQLOLEDB;Data Source=DISPATCH01\\VANTRELL;Initial Catalog=Vantrell;User ID=sa;Password=pw;"
     "Application Name=Quarrow",
     "ODBC Driver 18 for SQL Server",
     "Driver={ODBC Driver 18 for SQL Server};Server=DISPATCH01\\VANTRELL;Database=Vantrell;UID=sa;PWD=pw;APP=Quarrow"},
    {"another driver with a port",
     "Provider=SQLOLEDB;Data Source=DISPATCH01,1500;Initial Catalog=Vantrell;Integrated Security=True",
     "ODBC Driver 18 for SQL Server",
     "Driver={ODBC Driver 18 for SQL Server};Server=DISPATCH01,1500;Database=Vantrell;Trusted_Connection=Yes"},
};

// Each row of TranslationCases runs BecomesTheOdbcString once.
class OleDbTranslation : public testing::TestWithParam<TTranslationCase> {};

// The OLE DB string must be recognised as one for SQL Server, must not pass as an ODBC string
// already, and must translate to exactly the expected text.
TEST_P(OleDbTranslation, BecomesTheOdbcString) {
    const auto& c = GetParam();
    EXPECT_TRUE(IsSqlServerOleDbConnectionString(c.OleDb));
    EXPECT_FALSE(IsOdbcConnectionString(c.OleDb));
    EXPECT_EQ(TranslateOleDbToOdbc(c.OleDb, c.Driver), c.Odbc);
}

// gtest names take only letters, digits and '_', so every other character of the label becomes
// '_': "named instance, no password" gives "named_instance__no_password".
INSTANTIATE_TEST_SUITE_P(Forms, OleDbTranslation, testing::ValuesIn(TranslationCases), [](const auto& instance) {
    std::string name;
    for (const char* p = instance.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Strings keyed by Driver=, DSN= or FILEDSN=, in any letter case, count as ODBC and come back
// unchanged, braced values included.
TEST(OdbcConnectionString, DriverAndDsnStringsPassUnchanged) {
    for (const char* s : {"Driver=SQLite3;Database=/tmp/x.db", "DSN=Vantrell;UID=sa;PWD=pw", "FILEDSN=/etc/vt.dsn",
                          "driver={ODBC Driver 18 for SQL Server};server=h;pwd={x;y}"}) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(IsOdbcConnectionString(s));
        EXPECT_EQ(OdbcConnectionStringFor(s), s);
    }
}

// Strings for other providers, one with no provider, and the empty string are taken by neither
// check, and OdbcConnectionStringFor must throw EADOError. Its message must not contain the
// password "hunter22".
TEST(OdbcConnectionString, OtherStringsAreNotTaken) {
    for (const char* s : {"Provider=SQLite;Data Source=/tmp/x.db", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb",
                          "Data Source=somewhere;Password=hunter22", ""}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(IsOdbcConnectionString(s));
        EXPECT_FALSE(IsSqlServerOleDbConnectionString(s));
        try {
            OdbcConnectionStringFor(s);
            ADD_FAILURE() << "taken";
        } catch (const EADOError& e) {
            EXPECT_EQ(std::string(e.what()).find("hunter22"), std::string::npos) << e.what();
        }
    }
}

// With the variable unset the driver is FreeTDS and its extra settings are added; with a driver
// named, that name is braced and they are not. The variable is put back at the end so later tests
// see the environment they would have seen.
TEST(OdbcConnectionString, DriverComesFromTheEnvironment) {
    const char* old = std::getenv(SqlServerOdbcDriverVariable);
    // The value is copied at once, since the pointer from getenv may stop being valid after setenv
    // or unsetenv.
    const std::string saved = old ? old : "";
    const std::string oleDb = "Provider=SQLOLEDB.1;Data Source=h;Initial Catalog=db;User ID=u;Password=p";

    unsetenv(SqlServerOdbcDriverVariable);
    EXPECT_EQ(SqlServerOdbcDriver(), "FreeTDS");
    EXPECT_EQ(OdbcConnectionStringFor(oleDb),
              "Driver=FreeTDS;Server=h;Database=db;UID=u;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8");

    setenv(SqlServerOdbcDriverVariable, "ODBC Driver 17 for SQL Server", 1);
    EXPECT_EQ(OdbcConnectionStringFor(oleDb),
              "Driver={ODBC Driver 17 for SQL Server};Server=h;Database=db;UID=u;PWD=p");

    if (old)
        setenv(SqlServerOdbcDriverVariable, saved.c_str(), 1);
    else
        unsetenv(SqlServerOdbcDriverVariable);
}

// A value under Password or PWD, in any case and with the spaces around '=' kept, is replaced by
// *** whether plain, quoted or braced, and each repeated key is masked. A string with no password,
// or with an empty one, comes back unchanged.
TEST(OdbcConnectionString, PasswordsAreMasked) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Password=s3cret;User ID=sa", "Provider=SQLOLEDB.1;Password=***;User ID=sa"},
        {"Driver=FreeTDS;UID=sa;PWD={a;b}}c};Server=h", "Driver=FreeTDS;UID=sa;PWD=***;Server=h"},
        {"Provider=SQLOLEDB;password = \"x;y\" ;Data Source=h", "Provider=SQLOLEDB;password = *** ;Data Source=h"},
        {"DSN=vt;pwd=one;PWD=two", "DSN=vt;pwd=***;PWD=***"},
        {"DSN=vt;UID=sa", "DSN=vt;UID=sa"},
        {"DSN=vt;PWD=", "DSN=vt;PWD="},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskPasswords(c.In), c.Out) << c.In;
}

}  // namespace

namespace {

TEST(SqlWithNamedParameters, NamesMarkersOutsideLiteralsAndComments) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"select * from t where a = ? and b = ?", "select * from t where a = @P1 and b = @P2"},
        {"select '?', \"a?\", [b?] from t where c = ?", "select '?', \"a?\", [b?] from t where c = @P1"},
        {"select 'it''s ?' from t where c=?", "select 'it''s ?' from t where c=@P1"},
        {"select a -- why?\nfrom t /* or? */ where b = ?", "select a -- why?\nfrom t /* or? */ where b = @P1"},
        {"select 'open ?", "select 'open ?"},
    };
    for (const auto& c : cases) EXPECT_EQ(SqlWithNamedParameters(c.In), c.Out) << c.In;
}

}  // namespace
