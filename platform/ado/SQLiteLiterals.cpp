/*
 * Rewrites a query so that its string literals and its compared integers become positional
 * parameters. It scans once from left to right and gives up on anything it cannot read for sure.
 */
#include "platform/ado/SQLiteLiterals.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

namespace ado {

namespace {

bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

}  // namespace

bool TakeOutLiterals(const std::string& sql, std::string& text, std::vector<TValue>& values) {
    text.clear();
    values.clear();
    text.reserve(sql.size());
    const size_t n = sql.size();
    auto previousSymbol = [&](size_t i) {
        while (i > 0 && std::isspace(static_cast<unsigned char>(sql[i - 1]))) --i;
        return i > 0 ? sql[i - 1] : '\0';
    };
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            // A quote right after a word character, as in X'00', starts a prefixed literal such as
            // a blob.
            if (i > 0 && IsWordChar(static_cast<unsigned char>(sql[i - 1]))) return false;
            std::string value;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= n) return false;
                if (sql[j] == '\'') {
                    // A doubled quote stands for one quote in the value: 'O''Brien' gives O'Brien.
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        value += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                value += sql[j];
            }
            text += '?';
            values.emplace_back(std::move(value));
            i = j + 1;
        } else if (c == '"' || c == '[' || c == '`') {
            // Quoted names are copied unchanged, up to the first closing mark.
            const char close = c == '[' ? ']' : static_cast<char>(c);
            size_t j = sql.find(close, i + 1);
            if (j == std::string::npos) return false;
            text.append(sql, i, j + 1 - i);
            i = j + 1;
        } else if (std::isdigit(c) && (i == 0 || !IsWordChar(static_cast<unsigned char>(sql[i - 1])))) {
            size_t j = i;
            while (j < n && (IsWordChar(static_cast<unsigned char>(sql[j])) || sql[j] == '.')) ++j;
            const std::string token = sql.substr(i, j - i);
            // before is the last non-space character ahead of the number. "id >= 42" gives '=' and
            // "id <> 42" gives '>', so both take out 42, while "limit 10" and "x = 1.5" stay as
            // text. Eighteen digits always fit in an int64.
            const char before = previousSymbol(i);
            // Only a plain integer compared with: elsewhere a number may name a result column (order by 1).
            if (token.size() <= 18 &&
                std::all_of(token.begin(), token.end(), [](unsigned char d) { return std::isdigit(d); }) &&
                (before == '=' || before == '<' || before == '>')) {
                text += '?';
                values.emplace_back(static_cast<std::int64_t>(std::stoll(token)));
            } else {
                text += token;
            }
            i = j;
        } else {
            // The text's own parameters and comments make it unsure, so the scan gives up.
            if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#') return false;
            if ((c == '-' && i + 1 < n && sql[i + 1] == '-') || (c == '/' && i + 1 < n && sql[i + 1] == '*'))
                return false;
            text += static_cast<char>(c);
            ++i;
        }
    }
    // A text with nothing taken out gives false.
    return !values.empty();
}

}  // namespace ado
