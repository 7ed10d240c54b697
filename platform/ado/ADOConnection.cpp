/*
 * Parses connection strings into key/value pairs, keeps a process-wide registry of provider
 * factories, and implements TADOConnection on top of a provider chosen by its string.
 * CreateProvider takes SQLite directly when the string names it; otherwise it asks each registered
 * factory in registration order until one returns a provider. Every statement method reaches the
 * provider through GetProvider, which calls Open, so a connection opens on first use. Query and
 * Execute pass through Run, which notifies the observer and either sends SQL Server text unchanged
 * or translates it into SQLite statements. Transactions nest by a counter, and an inner rollback
 * marks the outermost level rollback-only.
 */
#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/ado/ADODB.h"
#include "platform/ado/SQLiteProvider.h"
#include "platform/ado/SqlDialect.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

// One registry entry. Names are unique because RegisterProvider replaces the factory of a name it
// already holds.
struct TRegistration {
    std::string Name;
    TProviderFactory Factory;
};

// Function-local statics are built on first use, so registration from another translation unit's
// static initializers finds them ready.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::vector<TRegistration>& Registry() {
    static std::vector<TRegistration> r;
    return r;
}

}  // namespace

// ---- connection strings ----

TConnectionString::TConnectionString(const std::string& text) {
    // Splits 'key=value' parts on ';'. For example, Provider=SQLite; Data Source="a;b" yields
    // ("Provider", "SQLite") and ("Data Source", "a;b").
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        // No '=' before the next ';' means this part has no value. For example, the "foo" in
        // foo;Key=v is skipped.
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            // A part without '=' carries no value; skip it.
            if (semi == std::string::npos) break;
            i = semi + 1;
            continue;
        }
        std::string key = rtl::Trim(text.substr(i, eq - i));
        i = eq + 1;
        while (i < n && text[i] == ' ') ++i;
        std::string value;
        // A value in double quotes, single quotes or braces may hold ';'. Any text after the
        // closing mark, up to the next ';', is dropped.
        if (i < n && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
            char close = text[i] == '{' ? '}' : text[i];
            size_t end = text.find(close, i + 1);
            // An unterminated quote takes the rest of the text as the value.
            if (end == std::string::npos) end = n;
            value = text.substr(i + 1, end - i - 1);
            i = end + 1;
            // After an unterminated quote, i is n+1, so it is clamped before searching.
            size_t next = text.find(';', std::min(i, n));
            i = next == std::string::npos ? n : next + 1;
        } else {
            size_t end = text.find(';', i);
            if (end == std::string::npos) end = n;
            value = rtl::Trim(text.substr(i, end - i));
            i = end + 1;
        }
        // Empty keys are dropped. Duplicate keys are kept in order, and Value and Has see the
        // first one.
        if (!key.empty()) FItems.emplace_back(key, value);
    }
}

// Compares keys without case. A missing key returns an empty string, which is indistinguishable
// from an empty value, so callers use Has to tell them apart.
std::string TConnectionString::Value(const std::string& key) const {
    const std::string k = rtl::LowerCase(key);
    for (const auto& [name, value] : FItems)
        if (rtl::LowerCase(name) == k) return value;
    return {};
}

bool TConnectionString::Has(const std::string& key) const {
    const std::string k = rtl::LowerCase(key);
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& item) { return rtl::LowerCase(item.first) == k; });
}

// ---- provider registry ----

void RegisterProvider(const std::string& name, TProviderFactory factory) {
    // Replacing the factory in place keeps the name's position, so CreateProvider still asks it in
    // its original registration order.
    std::lock_guard lock(RegistryMutex());
    auto& r = Registry();
    auto it = std::find_if(r.begin(), r.end(), [&](const TRegistration& x) { return x.Name == name; });
    if (it != r.end())
        it->Factory = std::move(factory);
    else
        r.push_back({name, std::move(factory)});
}

void UnregisterProvider(const std::string& name) {
    std::lock_guard lock(RegistryMutex());
    auto& r = Registry();
    r.erase(std::remove_if(r.begin(), r.end(), [&](const TRegistration& x) { return x.Name == name; }), r.end());
}

std::unique_ptr<TProvider> CreateProvider(const std::string& connectionString) {
    if (rtl::Trim(connectionString).empty()) throw EADOError("Connection string is empty");
    // SQLite is checked before the registry, so no registered factory can take over a SQLite
    // string.
    if (IsSQLiteConnectionString(connectionString)) return CreateSQLiteProvider();
    // The factories are copied under the lock and called after it is released, so a factory may
    // itself register or unregister without deadlocking on the non-recursive mutex.
    std::vector<TProviderFactory> factories;
    {
        std::lock_guard lock(RegistryMutex());
        for (const auto& r : Registry()) factories.push_back(r.Factory);
    }
    // A factory that returns null declines the string. The first non-null provider wins.
    for (const auto& f : factories)
        if (auto p = f(connectionString)) return p;
    // The string may hold a password: name only its provider or driver.
    TConnectionString cs(connectionString);
    // The error names the Provider key first, then Driver, then DSN, and never other keys.
    std::string kind = cs.Has("Provider") ? "Provider=" + cs.Value("Provider")
                       : cs.Has("Driver") ? "Driver=" + cs.Value("Driver")
                       : cs.Has("DSN")    ? "DSN=" + cs.Value("DSN")
                                          : std::string("unknown");
    throw EADOError("No database provider is available for this connection string (" + kind +
                    "); only Provider=SQLite is built in");
}

// ---- TADOConnection ----

TADOConnection::TADOConnection() = default;

TADOConnection::TADOConnection(std::string connectionString) : FConnectionString(std::move(connectionString)) {}

TADOConnection::~TADOConnection() {
    try {
        Close();
    } catch (...) {
        // A destructor never throws; closing a database that fails to close loses nothing written.
    }
}

void TADOConnection::SetConnectionString(const std::string& value) {
    // Setting the same string again is a no-op and leaves an open connection open.
    if (value == FConnectionString) return;
    Close();
    FConnectionString = value;
}

bool TADOConnection::GetConnected() const { return FProvider && FProvider->IsOpen(); }

void TADOConnection::SetConnected(bool value) {
    if (value)
        Open();
    else
        Close();
}

void TADOConnection::Open() {
    if (GetConnected()) return;
    // The error names the origin only when one was set. Otherwise an empty string reaches
    // CreateProvider, which raises its own error.
    if (rtl::Trim(FConnectionString).empty() && !FConnectionStringOrigin.empty())
        throw EADOError("Connection string is empty: " + FConnectionStringOrigin);
    // The new provider replaces FProvider only after its Open returns. A failed open therefore
    // leaves the connection unconnected and raises.
    auto provider = CreateProvider(FConnectionString);
    provider->Open(FConnectionString);
    FProvider = std::move(provider);
    FTransactionLevel = 0;
}

void TADOConnection::Open(const std::string& connectionString) {
    SetConnectionString(connectionString);
    Open();
}

void TADOConnection::Close() {
    if (!FProvider) return;
    // FProvider is cleared and the level reset before provider->Close runs, so the connection
    // counts as closed even if Close throws. The provider is destroyed when this scope ends.
    auto provider = std::move(FProvider);
    FTransactionLevel = 0;
    provider->Close();
}

TDialect TADOConnection::GetDialect() { return GetProvider().Dialect(); }

// Open either leaves FProvider set and open, or throws, so the dereference follows a successful
// open.
TProvider& TADOConnection::GetProvider() {
    Open();
    return *FProvider;
}

void TADOConnection::Notify(TStatementKind kind, const std::string& text, const std::string& sent,
                            const std::vector<TValue>& params) {
    if (FObserver) FObserver(TStatementEvent{kind, text, sent, params});
}

// One provider serves every command and dataset, each with its own limit, so the limit is set
// before each statement. A negative value falls back to the connection's FCommandTimeout.
TProvider& TADOConnection::ProviderFor(int commandTimeout) {
    TProvider& provider = GetProvider();
    provider.SetCommandTimeout(commandTimeout < 0 ? FCommandTimeout : commandTimeout);
    return provider;
}

TResultSet TADOConnection::Run(TStatementKind kind, const std::string& sql, const std::vector<TValue>& params,
                               int commandTimeout) {
    TProvider& provider = ProviderFor(commandTimeout);
    // SQL Server text is sent unchanged. A Batch without parameters goes to ExecuteBatch;
    // everything else goes to Execute.
    if (provider.Dialect() == TDialect::SqlServer) {
        Notify(kind, sql, sql, params);
        if (kind == TStatementKind::Batch && params.empty()) return provider.ExecuteBatch(sql);
        return provider.Execute(sql, params);
    }
    // Translation may produce several statements. The observer sees the original text together
    // with the translated text that is sent.
    std::vector<TSQLiteStatement> statements = TranslateToSQLite(sql);
    Notify(kind, sql, TranslatedText(statements), params);
    // A single unconditional statement can carry parameters. Several statements, or a conditional
    // one, cannot.
    if (statements.size() == 1 && statements.front().IfTableExists.empty())
        return provider.Execute(statements.front().Text, params);
    if (!params.empty()) throw EADOError("Parameters are not supported in a statement batch: " + sql);
    // Each statement on its own, so that a driver that runs one statement per call takes it too.
    TResultSet last;
    std::int64_t changed = 0;
    bool anyChanged = false;
    for (const auto& s : statements) {
        // A statement with IfTableExists runs only when sqlite_master holds a table or view of
        // that name, matched without case. Otherwise it is skipped.
        if (!s.IfTableExists.empty() &&
            provider
                .Execute("select 1 from sqlite_master where type in ('table', 'view') and name = ? collate nocase",
                         {TValue{s.IfTableExists}})
                .Rows.empty())
            continue;
        TResultSet r = provider.Execute(s.Text, {});
        // A negative RowsAffected means the count is unknown and is not added to the total.
        if (r.RowsAffected >= 0) {
            changed += r.RowsAffected;
            anyChanged = true;
        }
        // The result of the last statement that returned columns is kept.
        if (!r.Columns.empty()) last = std::move(r);
    }
    // When no statement returned rows, the counts are summed. For example, statements changing 2
    // and 3 rows give 5. The result is -1 when every count was unknown or every statement was
    // skipped.
    if (last.Columns.empty()) last.RowsAffected = anyChanged ? changed : -1;
    return last;
}

TResultSet TADOConnection::Query(const std::string& sql, const std::vector<TValue>& params, int commandTimeout) {
    return Run(TStatementKind::Query, sql, params, commandTimeout);
}

std::int64_t TADOConnection::Execute(const std::string& sql, const std::vector<TValue>& params, int commandTimeout) {
    // Without parameters the text counts as a Batch, so on SQL Server it goes through
    // ExecuteBatch.
    return Run(params.empty() ? TStatementKind::Batch : TStatementKind::Command, sql, params, commandTimeout)
        .RowsAffected;
}

TResultSet TADOConnection::ExecuteProc(const std::string& name, std::vector<TProcParameter>& params,
                                       int commandTimeout) {
    TProvider& provider = ProviderFor(commandTimeout);
    // The observer sees only the values the procedure receives: Input and InputOutput parameters,
    // in order.
    std::vector<TValue> inputs;
    for (const auto& p : params)
        if (p.Direction == TParameterDirection::Input || p.Direction == TParameterDirection::InputOutput)
            inputs.push_back(p.Value);
    Notify(TStatementKind::Procedure, name, name, inputs);
    return provider.ExecuteProc(name, params);
}

TResultSet TADOConnection::ExecuteDirect(const std::string& sql, const std::vector<TValue>& params,
                                         int commandTimeout) {
    TProvider& provider = ProviderFor(commandTimeout);
    // No translation happens here, so the text must already suit the database's dialect.
    Notify(TStatementKind::Command, sql, sql, params);
    return provider.Execute(sql, params);
}

TValue TADOConnection::LastIdentity() { return GetProvider().LastIdentity(); }

std::vector<std::string> TADOConnection::KeyColumns(const std::string& table) {
    return GetProvider().KeyColumns(table);
}

// Nesting: only the outermost level is a transaction of the database. An inner RollbackTrans (a batch
// whose row failed) cannot undo only its own part, so it marks the transaction rollback-only and leaves it
// open: the owner's later statements stay inside it, its RollbackTrans undoes all of it, and its
// CommitTrans rolls all of it back and raises. A rollback-only mark, not savepoints, because it works the
// same on every provider, also where a failed statement dooms the whole transaction.
void TADOConnection::BeginTrans() {
    // GetProvider comes first, so beginning a transaction opens the connection on demand.
    TProvider& provider = GetProvider();
    // Only the outermost level starts a database transaction and clears any rollback-only mark
    // left from before.
    if (FTransactionLevel == 0) {
        provider.BeginTransaction();
        FRollbackOnly = false;
    }
    ++FTransactionLevel;
}

void TADOConnection::CommitTrans() {
    // A level above 0 exists only while FProvider is set, because Open and Close both reset the
    // level to 0.
    if (FTransactionLevel == 0) throw EADOError("No transaction is active");
    if (FTransactionLevel > 1) {
        --FTransactionLevel;
        return;
    }
    // The level is reset before Commit or Rollback runs, so a failure there leaves no level
    // counted as open.
    FTransactionLevel = 0;
    if (FRollbackOnly) {
        FRollbackOnly = false;
        // For example, BeginTrans, BeginTrans, RollbackTrans (which sets the mark), then
        // CommitTrans: the level reaches 0, everything is rolled back, and EADOError is raised.
        FProvider->Rollback();
        throw EADOError("The transaction was rolled back: a part of it failed");
    }
    FProvider->Commit();
}

void TADOConnection::RollbackTrans() {
    if (FTransactionLevel == 0) throw EADOError("No transaction is active");
    // An inner rollback only lowers the level and sets the mark. The database transaction stays
    // open for the owner.
    if (FTransactionLevel > 1) {
        --FTransactionLevel;
        FRollbackOnly = true;
        return;
    }
    FTransactionLevel = 0;
    FRollbackOnly = false;
    FProvider->Rollback();
}

}  // namespace ado
