#include "platform/ado/SQLiteSchemaFreshness.h"

#include <algorithm>

#include "platform/ado/Provider.h"
#include "platform/ado/SqlNames.h"

namespace ado::sqlite {

namespace {

int DataVersion(sqlite3* db, const char* schema) {
    int version = -1;
    // -1 stands for a version that could not be read.
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) version = -1;
    return version;
}

}  // namespace

TSchemaFreshness::~TSchemaFreshness() {
    for (auto& mark : FSchemas) sqlite3_finalize(mark.Cookie);
}

// Reads a schema's cookie; a moved one drops every kept answer.
void TSchemaFreshness::Look(sqlite3* db, TSchemaMark& mark, bool known) {
    if (!mark.Cookie) {
        const std::string sql = "pragma " + QuotedName(mark.Name) + ".schema_version";
        // Prepared only on a mark's first look, with the persistent flag, and reused on every
        // later look; Forget and the destructor finalize it.
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &mark.Cookie, nullptr) != SQLITE_OK)
            throw EADOError(std::string(sqlite3_errmsg(db)) + " in statement: " + sql);
    }
    const int rc = sqlite3_step(mark.Cookie);
    // The value is read before the reset, and the reset comes before the throw, so the kept
    // statement is never left partway through a step.
    const int cookie = rc == SQLITE_ROW ? sqlite3_column_int(mark.Cookie, 0) : 0;
    sqlite3_reset(mark.Cookie);
    if (rc != SQLITE_ROW)
        throw EADOError(std::string(sqlite3_errmsg(db)) + " in statement: " + sqlite3_sql(mark.Cookie));
    // A first look (known false) has no earlier cookie to compare with, so it drops nothing.
    if (known && cookie != mark.SchemaCookie) FForgetAnswers();
    mark.SchemaCookie = cookie;
    // Read after the cookie: the look itself may have moved it.
    mark.DataVersion = DataVersion(db, mark.Name.c_str());
    // Stamps the read with the current change count; a later mismatch means a statement of this
    // connection may have run since.
    mark.Changes = FChanges;
}

void TSchemaFreshness::LookAtAll(sqlite3* db) {
    int count = 0;
    bool same = true;
    // sqlite3_db_name gives the names by index until it returns null (0 is main, 1 temp, then
    // attached ones); same stays true only while every name matches the mark at the same index.
    for (const char* name; (name = sqlite3_db_name(db, count)) != nullptr; ++count)
        same =
            same && static_cast<size_t>(count) < FSchemas.size() && FSchemas[static_cast<size_t>(count)].Name == name;
    // An attach, a detach or a reordering: every answer and cookie statement is dropped, and each
    // schema then gets a first look.
    if (!same || static_cast<size_t>(count) != FSchemas.size()) {
        Forget();
        for (int i = 0; i < count; ++i) FSchemas.push_back(TSchemaMark{sqlite3_db_name(db, i)});
        for (auto& mark : FSchemas) Look(db, mark, false);
        return;
    }
    for (auto& mark : FSchemas) {
        // A cookie is kept as it is only when the last statement read that schema, no change was
        // noted since, and the data version still matches. Example: with marks main and temp after
        // a select that read only main, temp is always read again.
        if (std::find(FJustRead.begin(), FJustRead.end(), mark.Name) == FJustRead.end() || mark.Changes != FChanges ||
            mark.DataVersion != DataVersion(db, mark.Name.c_str()))
            Look(db, mark, true);
    }
}

void TSchemaFreshness::LookAt(sqlite3* db, const char* schema) {
    for (auto& mark : FSchemas) {
        if (mark.Name != schema) continue;
        // The caller has just run a statement on this schema, so only the change count and the
        // data version can call for a fresh read.
        if (mark.Changes != FChanges || mark.DataVersion != DataVersion(db, schema)) Look(db, mark, true);
        return;
    }
    // A name with no mark goes through the full check, which rebuilds the marks if the schema list
    // has changed.
    LookAtAll(db);
}

void TSchemaFreshness::ForgetWhatItMayChange(sqlite3_stmt* stmt) {
    // A writing statement bumps the change count, so the next check rereads every cookie. A
    // read-only statement without result columns drops everything at once.
    if (!sqlite3_stmt_readonly(stmt))
        ++FChanges;
    else if (sqlite3_column_count(stmt) == 0)
        Forget();
}

void TSchemaFreshness::Forget() {
    // Answers are dropped first, then the cookie statements are finalized, so the next LookAtAll
    // treats every schema as new.
    FForgetAnswers();
    for (auto& mark : FSchemas) sqlite3_finalize(mark.Cookie);
    FSchemas.clear();
}

}  // namespace ado::sqlite
