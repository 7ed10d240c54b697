/*
 * Holds the embedded schema and demo-data SQL texts and builds a new SQLite database file from
 * them. CreateVantrellDatabase refuses an existing path, opens the file and runs the schema and
 * the optional demo data through Exec inside one transaction. On any failure it closes the handle
 * and deletes the file. Exec turns SQLite's error text into rtl::EInOutError naming the part being
 * created.
 */
#include "schema/VantrellSchema.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/rtl/SysUtils.h"
#include "schema/EmbeddedSql.h"

const std::string& VantrellSchemaSql() {
    // Copied once on first call into a function-local static, so the returned reference stays
    // valid for the program's life.
    static const std::string text = schema_text::Schema;
    return text;
}

const std::string& VantrellDemoDataSql() {
    static const std::string text = schema_text::DemoData;
    return text;
}

namespace {

void Exec(sqlite3* db, const std::string& sql, const std::string& what) {
    char* err = nullptr;
    // sqlite3_exec runs every statement of a multi-statement text in order. err is allocated by
    // SQLite and must be released with sqlite3_free.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw rtl::EInOutError("Cannot create the " + what + ": " + msg);
    }
}

}  // namespace

void CreateVantrellDatabase(const std::string& path, bool withDemoData) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) throw rtl::EInOutError("The database file already exists: " + path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a handle that carries the message; db stays null only
        // when no handle could be allocated.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw rtl::EInOutError("Cannot create the database file " + path + ": " + msg);
    }
    try {
        // The explicit transaction makes the schema and demo data land in one commit.
        Exec(db, "begin", "database");
        Exec(db, VantrellSchemaSql(), "schema");
        if (withDemoData) Exec(db, VantrellDemoDataSql(), "demo data");
        Exec(db, "commit", "database");
    } catch (...) {
        sqlite3_close(db);
        // Removing with an error code keeps a failed delete from replacing the exception being
        // rethrown.
        std::filesystem::remove(path, ec);
        throw;
    }
    sqlite3_close(db);
}

std::string VantrellConnectionString(const std::string& path) { return "Provider=SQLite;Data Source=" + path; }
