#pragma once
// Database access: connections, and (further below) datasets, commands and stored procedures.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/Provider.h"
#include "platform/data/DB.h"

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

    // Where the connection string was looked for; the error of an empty string names it.
    void SetConnectionStringOrigin(std::string value) { FConnectionStringOrigin = std::move(value); }

    // There is no login dialog here; the flag is kept for callers that switch it off.
    bool GetLoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool value) { FLoginPrompt = value; }

    // Seconds a statement sent through the connection itself may run; 0 waits without limit. Commands
    // and datasets pass their own limit with each statement.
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
    // database is SQLite; parameters are positional '?' markers. A statement that runs longer than
    // commandTimeout seconds (-1: the connection's CommandTimeout) is stopped with EADOError.
    TResultSet Query(const std::string& sql, const std::vector<TValue>& params = {}, int commandTimeout = -1);
    // Runs a statement or a batch of statements; returns the number of rows changed (-1 if unknown).
    std::int64_t Execute(const std::string& sql, const std::vector<TValue>& params = {}, int commandTimeout = -1);
    // Runs a stored procedure; output parameters come back in params.
    TResultSet ExecuteProc(const std::string& name, std::vector<TProcParameter>& params, int commandTimeout = -1);
    // Statements the access layer builds itself (writes of datasets): the text is already valid in
    // every dialect and is sent as it is.
    TResultSet ExecuteDirect(const std::string& sql, const std::vector<TValue>& params, int commandTimeout = -1);

    TValue LastIdentity();
    std::vector<std::string> KeyColumns(const std::string& table);

    // Transactions nest by counting; see ADOConnection.cpp for what an inner rollback does.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return FTransactionLevel > 0; }

private:
    void Notify(TStatementKind kind, const std::string& text, const std::string& sent,
                const std::vector<TValue>& params);
    TResultSet Run(TStatementKind kind, const std::string& sql, const std::vector<TValue>& params, int commandTimeout);
    // The provider, connected, with the time limit of the statement about to be sent.
    TProvider& ProviderFor(int commandTimeout);

    std::string FConnectionString;
    std::string FConnectionStringOrigin;
    bool FLoginPrompt = true;
    int FCommandTimeout = 30;
    std::unique_ptr<TProvider> FProvider;
    TStatementObserver FObserver;
    int FTransactionLevel = 0;
    bool FRollbackOnly = false;  // an inner level rolled back: the outermost cannot commit
};

enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TCommandType { cmdUnknown, cmdText, cmdTable, cmdStoredProc };
enum TAffectRecords { arCurrent, arFiltered, arAll, arAllChapters };
enum TADOParameterDirection { pdUnknown, pdInput, pdOutput, pdInputOutput, pdReturnValue };

// One parameter of a command or stored procedure.
class TParameter {
public:
    TParameter(std::string name, data::TFieldType dataType, TADOParameterDirection direction, int size,
               data::Variant value)
        : FName(std::move(name)), FDataType(dataType), FDirection(direction), FSize(size), FValue(std::move(value)) {}

    const std::string& GetName() const { return FName; }
    void SetName(std::string value) { FName = std::move(value); }
    data::TFieldType GetDataType() const { return FDataType; }
    void SetDataType(data::TFieldType value) { FDataType = value; }
    TADOParameterDirection GetDirection() const { return FDirection; }
    void SetDirection(TADOParameterDirection value) { FDirection = value; }
    int GetSize() const { return FSize; }
    void SetSize(int value) { FSize = value; }
    const data::Variant& GetValue() const { return FValue; }
    void SetValue(const data::Variant& value) { FValue = value; }

private:
    std::string FName;
    data::TFieldType FDataType;
    TADOParameterDirection FDirection;
    int FSize;
    data::Variant FValue;
};

// The parameters of a command, in order. For a text command they bind to its '?' markers in order;
// for a stored procedure by name.
class TParameters {
public:
    TParameter& CreateParameter(const std::string& name, data::TFieldType dataType, TADOParameterDirection direction,
                                int size, const data::Variant& value);
    // Raises EADOError "Parameter 'X' not found" when missing; names compare without case and '@'.
    TParameter& ParamByName(const std::string& name);
    TParameter* FindParam(const std::string& name);
    int GetCount() const { return static_cast<int>(FItems.size()); }
    TParameter& GetItem(int index) { return *FItems.at(static_cast<size_t>(index)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TParameter>> FItems;
};

// A dataset over the rows of one statement, held in memory (a static cursor).
//
// Writing: with ltBatchOptimistic, posts and deletions stay pending until UpdateBatch; with any
// other writable lock type each Post and Delete is written at once. Writes go to the dataset's
// update table only: the table whose whole primary key is among the result's columns (the first
// such table in column order), else the table of the first column that has one. Columns of other
// tables (a join) are never written. An update sets only the changed columns and finds its row by
// the key and by the values the changed columns had when read, so a row that someone else changed
// in between is not overwritten: the write fails with EADOError. Deleted rows leave the view at
// once; an inserted row receives the identity value the database gave it.
class TCustomADODataSet : public data::TDataSet {
public:
    TCustomADODataSet();
    ~TCustomADODataSet() override;

    TADOConnection* GetConnection() const { return FConnection; }
    void SetConnection(TADOConnection* value);
    const std::string& GetCommandText() const { return FCommandText; }
    void SetCommandText(const std::string& value) { FCommandText = value; }
    TCursorType GetCursorType() const { return FCursorType; }
    void SetCursorType(TCursorType value) { FCursorType = value; }
    TADOLockType GetLockType() const { return FLockType; }
    void SetLockType(TADOLockType value) { FLockType = value; }
    int GetCommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int value) { FCommandTimeout = value; }
    TParameters& GetParameters() { return FParameters; }

    // Writes every pending change in one transaction; on failure nothing is written, the changes
    // stay pending and the error passes to the caller.
    void UpdateBatch(TAffectRecords affectRecords = arAll);
    // Whether rows wait for UpdateBatch.
    bool HasPendingUpdates() const;
    // The table that writes go to (empty until the dataset was opened on a table's columns).
    const std::string& GetUpdateTable() const { return FUpdateTable; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalPost(data::TRecordBuffer& record, bool inserting) override;
    bool InternalDelete(data::TRecordBuffer& record) override;
    void InternalRefresh() override;

private:
    struct TWriteResult {
        int IdentitySlot = -1;
        TValue Identity;
    };
    TADOConnection& Connection() const;
    void Load();
    void ChooseUpdateTable();
    void CheckWritable() const;
    TWriteResult WriteRow(const data::TRecordBuffer& record);
    void WriteDelete(const data::TRecordBuffer& record);
    TValue ToProvider(const data::Variant& value, int slot) const;
    std::vector<TValue> ParameterValues() const;
    // The key of a row as text: its stored key (original values) or its key after a write.
    std::string KeyOf(const data::TRecordBuffer& record, bool afterWrite) const;
    void Remember(const data::TRecordBuffer& record);
    const std::vector<TValue>* Stored(const data::TRecordBuffer& record) const;

    TADOConnection* FConnection = nullptr;
    std::string FCommandText;
    TCursorType FCursorType = ctStatic;
    TADOLockType FLockType = ltOptimistic;
    int FCommandTimeout = 30;
    TParameters FParameters;

    std::vector<TColumnInfo> FColumns;
    std::string FUpdateTable;
    std::vector<int> FKeySlots;   // columns of the update table's key
    std::vector<bool> FWritable;  // per column: belongs to the update table
    int FIdentitySlot = -1;
    // The values of each row as the database holds them (by key), for the WHERE of its writes.
    std::unordered_map<std::string, std::vector<TValue>> FStored;
};

class TADODataSet : public TCustomADODataSet {};

// A dataset given by an SQL text; ExecSQL runs a statement that returns no rows.
class TADOQuery : public TCustomADODataSet {
public:
    const std::string& GetSQL() const { return GetCommandText(); }
    void SetSQL(const std::string& value) { SetCommandText(value); }
    // Returns the number of rows the statement changed (-1 when unknown).
    std::int64_t ExecSQL();
};

// A statement, a statement batch or a stored procedure that returns no rows to keep.
class TADOCommand {
public:
    TADOConnection* GetConnection() const { return FConnection; }
    void SetConnection(TADOConnection* value) { FConnection = value; }
    const std::string& GetCommandText() const { return FCommandText; }
    void SetCommandText(const std::string& value) { FCommandText = value; }
    TCommandType GetCommandType() const { return FCommandType; }
    void SetCommandType(TCommandType value) { FCommandType = value; }
    int GetCommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int value) { FCommandTimeout = value; }
    TParameters& GetParameters() { return FParameters; }

    // Runs the command; output parameters of a procedure are read back. Returns the number of rows
    // changed (-1 when unknown).
    std::int64_t Execute();

private:
    TADOConnection* FConnection = nullptr;
    std::string FCommandText;
    TCommandType FCommandType = cmdText;
    int FCommandTimeout = 30;
    TParameters FParameters;
};

// A stored procedure with input and output parameters.
class TADOStoredProc {
public:
    TADOConnection* GetConnection() const { return FCommand.GetConnection(); }
    void SetConnection(TADOConnection* value) { FCommand.SetConnection(value); }
    const std::string& GetProcedureName() const { return FCommand.GetCommandText(); }
    void SetProcedureName(const std::string& value) { FCommand.SetCommandText(value); }
    int GetCommandTimeout() const { return FCommand.GetCommandTimeout(); }
    void SetCommandTimeout(int value) { FCommand.SetCommandTimeout(value); }
    TParameters& GetParameters() { return FCommand.GetParameters(); }
    void ExecProc() { FCommand.Execute(); }

private:
    struct TProcCommand : TADOCommand {
        TProcCommand() { SetCommandType(cmdStoredProc); }
    } FCommand;
};

// Conversions between the provider's values and the dataset's (exposed for the providers' tests).
// Date-time text ('YYYY-MM-DD[ HH:MM[:SS[.fff]]]', or a time of day alone) to a date-time number;
// false when the text is none of these forms.
bool ParseSqlDateTime(const std::string& text, rtl::TDateTime& value);
// A date-time number as 'YYYY-MM-DD HH:MM:SS' (SQLite) or 'YYYY-MM-DDTHH:MM:SS' (SQL Server).
std::string FormatSqlDateTime(rtl::TDateTime value, TDialect dialect);

}  // namespace ado
