#pragma once
// The provider interface under the database access layer: one provider object per open connection.
// A provider runs statements in its own dialect; the connection (ADODB.h) applies the dialect adapter
// before a statement reaches a provider whose database is SQLite.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace ado {

// Every failure of the database access layer.
class EADOError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// The SQL dialect of the database behind a provider (not of the provider's transport).
enum class TDialect { SqlServer, SQLite };

// The kinds of value a column or parameter holds.
enum class TDataType { Unknown, Integer, Float, String, DateTime, Boolean, Memo, Blob };

// One value: NULL, an integer, a floating point number or a text (date-times travel as
// 'YYYY-MM-DD HH:MM:SS' text, Booleans as 0/1, blobs as raw bytes in the text).
using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// The type a value stands for; an expression column without a declared type takes its first value's.
inline TDataType TypeOfValue(const TValue& v) {
    if (std::holds_alternative<std::int64_t>(v)) return TDataType::Integer;
    if (std::holds_alternative<double>(v)) return TDataType::Float;
    if (std::holds_alternative<std::string>(v)) return TDataType::String;
    return TDataType::Unknown;
}

inline bool IsNull(const TValue& v) { return std::holds_alternative<std::monostate>(v); }

// What a provider knows of a result column.
struct TColumnInfo {
    std::string Name;        // the column's name in the result
    std::string Table;       // base table, empty for an expression
    std::string BaseColumn;  // column name in the base table, empty for an expression
    TDataType Type = TDataType::Unknown;
    std::string DeclaredType;  // type as declared in the database, e.g. "varchar(40)"
    int Size = 0;              // characters of a text column, 0 when unknown or unbounded
    bool Nullable = true;
    bool Key = false;       // part of the base table's primary key
    bool Identity = false;  // filled by the database on insert
    // The base table's schema where its plain name could reach another table (SQLite: temp, an attached
    // database, or main under a temp table of the same name); empty where the plain name is the table's.
    std::string Schema;
};

// The outcome of one statement: its columns and rows (empty for statements without a result) and
// the number of rows it changed (-1 when the statement changes none or the count is unknown).
struct TResultSet {
    std::vector<TColumnInfo> Columns;
    std::vector<std::vector<TValue>> Rows;
    std::int64_t RowsAffected = -1;
};

enum class TParameterDirection { Input, Output, InputOutput, ReturnValue };

// One parameter of a procedure call.
struct TProcParameter {
    std::string Name;  // without a leading '@'
    TDataType Type = TDataType::String;
    TParameterDirection Direction = TParameterDirection::Input;
    int Size = 0;
    TValue Value;  // input on the way in, output on the way out
};

// A provider: the connection to one database. Statements take positional '?' parameters.
class TProvider {
public:
    virtual ~TProvider() = default;

    virtual void Open(const std::string& connectionString) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual TDialect Dialect() const = 0;

    // One statement with bound parameters; rows and column descriptions when it returns any.
    virtual TResultSet Execute(const std::string& sql, const std::vector<TValue>& params) = 0;
    // Several statements in one text, without parameters; returns the last result that has columns
    // (or, when none has, the total of rows changed).
    virtual TResultSet ExecuteBatch(const std::string& sql) = 0;
    // A stored procedure: input values go in, output values come back into params; rows of the
    // procedure's result, if any, are returned.
    virtual TResultSet ExecuteProc(const std::string& name, std::vector<TProcParameter>& params) = 0;

    // The identity value of the last row inserted on this connection.
    virtual TValue LastIdentity() = 0;
    // The primary key columns of a table, in key order; empty when the table has none or is unknown.
    virtual std::vector<std::string> KeyColumns(const std::string& table) = 0;

    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // Seconds each following statement may run before it is stopped with an error that says so
    // (CommandTimeoutMessage); 0 lets it run without limit.
    virtual void SetCommandTimeout(int seconds) = 0;
};

// The message of a statement stopped because it ran past its command time-out.
inline std::string CommandTimeoutMessage(int seconds, const std::string& sql) {
    return "Query timeout expired: the statement ran longer than its limit of " + std::to_string(seconds) +
           " second(s) and was stopped: " + sql;
}

// Makes a provider for a connection string, or returns nullptr when the string is not its kind.
using TProviderFactory = std::function<std::unique_ptr<TProvider>(const std::string& connectionString)>;

// Adds a provider kind. Registered factories are asked in registration order after the built-in
// SQLite provider (which takes `Provider=SQLite;...` strings). The ODBC provider registers here.
void RegisterProvider(const std::string& name, TProviderFactory factory);
// Removes a registered provider kind (tests).
void UnregisterProvider(const std::string& name);
// The provider for a connection string; raises EADOError when no provider takes it.
std::unique_ptr<TProvider> CreateProvider(const std::string& connectionString);

// Connection-string parts: `key=value;key="value;with;semicolons";...`. Keys compare without case.
class TConnectionString {
public:
    explicit TConnectionString(const std::string& text);
    // The value of a key, empty when absent.
    std::string Value(const std::string& key) const;
    bool Has(const std::string& key) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

private:
    std::vector<std::pair<std::string, std::string>> FItems;
};

// What a connection reports for every statement it sends.
enum class TStatementKind { Query, Command, Batch, Procedure };

struct TStatementEvent {
    TStatementKind Kind = TStatementKind::Command;
    std::string Text;            // as the caller built it (a procedure's name for Procedure)
    std::string SentText;        // as sent to the provider, after the dialect adapter
    std::vector<TValue> Params;  // bound values, in order (procedure inputs for Procedure)
};

using TStatementObserver = std::function<void(const TStatementEvent&)>;

}  // namespace ado
