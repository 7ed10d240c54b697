/*
 * Keeps one prepared statement per query text whose literals were taken out, and binds each call's
 * literal values into it. A text found unusable is kept with a null statement, so it is not
 * prepared again.
 */
#include "platform/ado/SQLiteKeptQueries.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <variant>

namespace ado::sqlite {

TKeptQuery* TKeptQueries::Reusable(sqlite3* db, const std::string& sql, const std::string& text,
                                   const std::vector<TValue>& values) {
    auto it = FQueries.find(text);
    if (it == FQueries.end()) {
        // At MaxQueries, every kept statement is finalized and dropped at once.
        if (FQueries.size() >= MaxQueries) Forget();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        // A text is usable only as a single read-only statement with result columns; anything
        // after the first statement other than spaces and semicolons rules it out.
        bool usable =
            sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               &tail) == SQLITE_OK &&
            stmt && sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0 &&
            std::all_of(tail, text.c_str() + text.size(), [](unsigned char c) { return std::isspace(c) || c == ';'; });
        if (usable) {
            sqlite3_stmt* written = nullptr;
            // Column names must match those of the text as written: "select 'a' from t" becomes
            // "select ? from t", whose column is named "?" rather than "'a'", so it is not kept.
            usable =
                sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &written, nullptr) == SQLITE_OK &&
                written && sqlite3_column_count(written) == sqlite3_column_count(stmt);
            for (int i = 0; usable && i < sqlite3_column_count(stmt); ++i)
                usable = std::string(sqlite3_column_name(written, i)) == sqlite3_column_name(stmt, i);
            sqlite3_finalize(written);
        }
        if (!usable) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        it = FQueries.emplace(text, TKeptQuery{}).first;
        it->second.Stmt = stmt;
    }
    sqlite3_stmt* stmt = it->second.Stmt;
    if (!stmt) return nullptr;
    // Values come from TakeOutLiterals as integers or texts and are bound in order to ?1, ?2 and
    // so on.
    for (size_t i = 0; i < values.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        if (auto v = std::get_if<std::int64_t>(&values[i]))
            sqlite3_bind_int64(stmt, at, *v);
        else if (auto t = std::get_if<std::string>(&values[i]))
            sqlite3_bind_text(stmt, at, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    }
    return &it->second;
}

void TKeptQueries::Forget() {
    for (auto& q : FQueries) sqlite3_finalize(q.second.Stmt);
    FQueries.clear();
}

}  // namespace ado::sqlite
