#pragma once
// When the embedded provider's kept answers on the schemas (key columns, what a table declares of a
// column) still hold: each is only ever an answer a fresh look would give.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ado::sqlite {

// The kept answers are dropped (by the function given) when the cookie of a schema moves, and whatever may
// take a cookie back to a value seen before (a rollback, a failed statement, an attach or detach) drops
// them too.
class TSchemaFreshness {
public:
    explicit TSchemaFreshness(std::function<void()> forgetAnswers) : FForgetAnswers(std::move(forgetAnswers)) {}
    ~TSchemaFreshness();
    TSchemaFreshness(const TSchemaFreshness&) = delete;
    TSchemaFreshness& operator=(const TSchemaFreshness&) = delete;

    // Before an answer kept for no statement in particular: the cookie of main, temp and every attached
    // schema, read now; only a schema the statement that has just run read from may be taken as it saw it.
    // A schema attached or detached since drops every kept answer.
    void LookAtAll(sqlite3* db);
    // Right after a statement ran on a schema: its cookie is read again only when something may have
    // changed it since the last read. Another connection's change moves the data version once this
    // connection has started a read of the file, which the statement just did; this connection's own
    // statements count in NoteChange.
    void LookAt(sqlite3* db, const char* schema);

    // A statement of this connection about to run: one that may change a schema has the next answer read
    // the cookies; one that ends a transaction or a savepoint, attaches or detaches (no result, yet
    // "read-only") may bring back a schema whose cookie was seen before, so nothing kept survives it.
    void ForgetWhatItMayChange(sqlite3_stmt* stmt);
    // A statement of this connection that may have changed a schema.
    void NoteChange() { ++FChanges; }
    // Every kept answer and every cookie seen.
    void Forget();

    // The schemas the statement that has just run read its result columns from: it began a read of each,
    // so their data versions show what other connections did until then. Empty after anything else.
    std::vector<std::string>& JustRead() { return FJustRead; }

private:
    struct TSchemaMark {
        std::string Name;
        sqlite3_stmt* Cookie = nullptr;  // pragma "<name>".schema_version, kept
        int SchemaCookie = 0;
        int DataVersion = 0;
        std::uint64_t Changes = 0;  // FChanges when the cookie was read
    };

    void Look(sqlite3* db, TSchemaMark& mark, bool known);

    std::function<void()> FForgetAnswers;
    std::vector<TSchemaMark> FSchemas;  // main, temp, attached ones, in the connection's order
    std::uint64_t FChanges = 1;         // statements of this connection that may have changed a schema
    std::vector<std::string> FJustRead;
};

}  // namespace ado::sqlite
