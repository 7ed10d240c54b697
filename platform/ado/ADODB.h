#pragma once
// Database access: connections, and (further below) datasets, commands and stored procedures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado {

// A connection to one database, chosen by its connection string. It connects on demand: the first
// statement sent through an unconnected connection opens it.
class TADOConnection {
public:
    TADOConnection();
    explicit TADOConnection(std::string connectionString);
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    const std::string& GetConnectionString() const { return FConnectionString; }
    // Changing the string of a connected connection closes it first.
    void SetConnectionString(const std::string& value);

    // There is no login dialog here; the flag is kept for callers that switch it off.
    bool GetLoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool value) { FLoginPrompt = value; }

    // Seconds a statement may run; 0 waits without limit. Providers apply it where they can.
    int GetCommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int value) { FCommandTimeout = value; }

    bool GetConnected() const;
    void SetConnected(bool value);
    void Open();
    void Open(const std::string& connectionString);
    void Close();

    // The dialect of the database; connects on demand.
    TDialect GetDialect();
    // The provider of the open connection; connects on demand.
    TProvider& GetProvider();

    // The statement observer sees every statement before it is sent (tests compare the texts).
    void SetStatementObserver(TStatementObserver observer) { FObserver = std::move(observer); }
    const TStatementObserver& GetStatementObserver() const { return FObserver; }

    // Runs a statement that returns rows. The text is in SQL Server's dialect and is adapted when the
    // database is SQLite; parameters are positional '?' markers.
    TResultSet Query(const std::string& sql, const std::vector<TValue>& params = {});
    // Runs a statement or a batch of statements; returns the number of rows changed (-1 if unknown).
    std::int64_t Execute(const std::string& sql, const std::vector<TValue>& params = {});
    // Runs a stored procedure; output parameters come back in params.
    TResultSet ExecuteProc(const std::string& name, std::vector<TProcParameter>& params);
    // Statements the access layer builds itself (writes of datasets): the text is already valid in
    // every dialect and is sent as it is.
    TResultSet ExecuteDirect(const std::string& sql, const std::vector<TValue>& params);

    TValue LastIdentity();
    std::vector<std::string> KeyColumns(const std::string& table);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return FTransactionLevel > 0; }

private:
    void Notify(TStatementKind kind, const std::string& text, const std::string& sent,
                const std::vector<TValue>& params);
    TResultSet Run(TStatementKind kind, const std::string& sql, const std::vector<TValue>& params);

    std::string FConnectionString;
    bool FLoginPrompt = true;
    int FCommandTimeout = 30;
    std::unique_ptr<TProvider> FProvider;
    TStatementObserver FObserver;
    int FTransactionLevel = 0;
};

}  // namespace ado
