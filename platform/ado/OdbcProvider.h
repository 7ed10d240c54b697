#pragma once
// The ODBC provider: reaches an installation's own database through the ODBC driver manager
// (unixODBC) and any ODBC driver: FreeTDS or another SQL Server driver in production, the SQLite
// ODBC driver in tests.
//
// It takes `Driver=...;...`, `DSN=...` and `FileDSN=...` strings as they are, and OLE DB strings for
// SQL Server (`Provider=SQLOLEDB...`, `SQLNCLI...`, `MSOLEDBSQL...`), which it translates for the
// SQL Server driver named by QUARROW_SQLSERVER_ODBC_DRIVER (see OdbcConnectionString.h).
// Its dialect is that of the database the driver reports: SQL Server text is sent unchanged to SQL
// Server; an SQLite data source gets the connection's SQLite dialect adapter.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado {

class TOdbcProvider : public TProvider {
public:
    TOdbcProvider();
    ~TOdbcProvider() override;
    TOdbcProvider(const TOdbcProvider&) = delete;
    TOdbcProvider& operator=(const TOdbcProvider&) = delete;

    void Open(const std::string& connectionString) override;
    void Close() override;
    bool IsOpen() const override;
    TDialect Dialect() const override { return FDialect; }

    TResultSet Execute(const std::string& sql, const std::vector<TValue>& params) override;
    TResultSet ExecuteBatch(const std::string& sql) override;
    TResultSet ExecuteProc(const std::string& name, std::vector<TProcParameter>& params) override;

    TValue LastIdentity() override;
    std::vector<std::string> KeyColumns(const std::string& table) override;

    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;

    // Issued as the driver's query time-out (SQL_ATTR_QUERY_TIMEOUT) on every statement.
    void SetCommandTimeout(int seconds) override;

    // The database product the driver reports (SQL_DBMS_NAME), e.g. "Microsoft SQL Server", "SQLite".
    const std::string& DbmsName() const { return FDbmsName; }
    // The string given to the driver manager, passwords masked.
    const std::string& MaskedOdbcConnectionString() const { return FMaskedOdbcString; }

    // Off by default. When on, an SQLite data source is read like any other ODBC one (types and
    // sizes from the driver, date-times as timestamp structures) instead of by its declared column
    // types; tests use it to run the reading path of SQL Server on the SQLite driver.
    void SetGenericReading(bool value) { FGenericReading = value; }

    struct TTableColumn {
        std::string Name;
        std::string DeclaredType;
        bool NotNull = false;
        int KeyPosition = 0;  // 1-based position in the primary key, 0 when not a key column
    };

private:
    struct TImpl;
    [[noreturn]] void Fail(short handleType, void* handle, const std::string& context) const;
    TResultSet Run(const std::string& sql, const std::vector<TValue>& params, bool batch, bool describe = true);
    struct TRawResult;
    std::vector<TRawResult> ReadResults(void* statement, const std::string& sql);
    void TakeInsertIdentity(std::vector<TRawResult>& results);
    TResultSet ReadProcedureResults(void* statement, const std::string& name);
    const std::vector<TTableColumn>& SQLiteTableColumns(const std::string& table);
    std::vector<std::string> KeptKeyColumns(const std::string& table);
    void Complete(TResultSet& result, const std::string& sql, const std::vector<TValue>& params, bool describe);
    void DescribeSources(TResultSet& result, const std::string& sql, const std::vector<TValue>& params);
    void LookAtCatalogue();
    void ForgetCatalogue();
    std::vector<std::vector<std::string>> CatalogueRows(const std::string& sql);
    void CheckOpen() const;

    std::unique_ptr<TImpl> FImpl;
    TDialect FDialect = TDialect::SqlServer;
    bool FGenericReading = false;
    std::string FDbmsName;
    std::string FMaskedOdbcString;
    std::string FPassword;  // only to keep it out of messages
    bool FHasInsertIdentity = false;
    TValue FInsertIdentity;
    std::map<std::string, std::vector<std::string>> FKeyCache;
    std::map<std::string, std::vector<TTableColumn>> FSQLiteColumns;
    struct TSource {
        std::string Table, Column;
        bool Identity = false;
    };
    std::map<std::string, std::vector<TSource>> FSourceCache;  // by statement text
    // The kept answers above hold only while the catalogue shows no change since they were read: for
    // SQLite the schema version of main, temp and every attached schema, for SQL Server a stamp of
    // sys.objects (empty: none to trust, the next look drops them).
    std::vector<std::pair<std::string, std::string>> FSchemaVersions;  // schema, its version
    std::string FCatalogueStamp;
    bool FNoCatalogueStamp = false;  // the stamp cannot be read on this connection: nothing is kept
};

// The statement with its '?' markers named @P1, @P2, ... in order; markers inside literals, quoted
// names and comments are left alone.
std::string SqlWithNamedParameters(const std::string& sql);

// True when the database product a driver reports (SQL_DBMS_NAME) is SQL Server. Its connections
// are told to read date-time literals as year-month-day ("SET DATEFORMAT ymd") once after connecting,
// whatever the login's language.
bool IsSqlServerDbms(const std::string& dbmsName);

// True when the ODBC provider takes the connection string.
bool IsOdbcProviderConnectionString(const std::string& connectionString);

// A new, unopened ODBC provider.
std::unique_ptr<TProvider> CreateOdbcProvider();

// Makes the ODBC provider available to every connection (RegisterProvider under the name "ODBC").
// Call once at start-up; calling again does no harm.
void RegisterOdbcProvider();

}  // namespace ado
