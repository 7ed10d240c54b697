#pragma once
// Database files for the tests of the database layer, made and changed with the sqlite3 library itself, as
// another program beside ours would.
#include "platform/ado/ADODB.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// Runs the statements on a new or existing database file; throws with SQLite's message when one fails.
inline void MakeSqliteDatabase(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    char* err = nullptr;
    int rc = sqlite3_open(path.c_str(), &db);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot make " + path + ": " + message);
}

// Runs statements on a database file in a child process with a connection of its own, as another program
// beside this one would. Empty when they ran, else the child's error.
inline std::string InAnotherProcess(const std::string& path, const std::string& sql) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(out[0]);
        sqlite3* db = nullptr;
        char* err = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        }
        const std::string message = rc == SQLITE_OK ? "" : std::string(err ? err : sqlite3_errstr(rc));
        sqlite3_close(db);
        if (!message.empty() && ::write(out[1], message.data(), message.size()) < 0) ::_exit(2);
        ::_exit(rc == SQLITE_OK ? 0 : 1);
    }
    ::close(out[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return message.empty() ? "the child failed" : message;
    return "";
}

// The rows of a table with the columns id and v, as "1=x;2=NULL;".
inline std::string Rows(ado::TADOConnection& connection, const std::string& table) {
    std::string out;
    for (const auto& row : connection.Query("select id, v from " + table + " order by id").Rows) {
        out += std::to_string(std::get<std::int64_t>(row.at(0))) + "=";
        out += std::holds_alternative<std::string>(row.at(1)) ? std::get<std::string>(row.at(1)) : "NULL";
        out += ";";
    }
    return out;
}
