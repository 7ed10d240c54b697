/*
 * Classifies connection strings for the ODBC provider, turns an OLE DB string for SQL Server into
 * an ODBC string, and hides passwords in text meant for messages. Parse splits a string into
 * key=value parts and keeps each value's offsets in the original text; Find, IsTrue and OdbcValue
 * work on those parts, so every public function starts from Parse. OdbcConnectionStringFor passes
 * ODBC strings through unchanged, sends SQL Server OLE DB strings through TranslateOleDbToOdbc
 * with the driver named by the environment, and raises EADOError, passwords masked, for anything
 * else.
 */
#include "platform/ado/OdbcConnectionString.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/ado/Provider.h"

namespace ado {

namespace {

// Also true for an empty prefix; when s is shorter than prefix the comparison is simply unequal.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// One `key=value` part, with where its value stands in the text (quotes or braces included), so
// that a value can be replaced without touching the rest of the string.
struct TPart {
    std::string Key;    // trimmed, case kept
    std::string Value;  // unquoted
    // Offset of the first character after the blanks that follow '='; for a quoted value this is
    // the opening quote or brace.
    size_t ValueBegin = 0;
    // Offset just past the value: after the closing quote or brace, or after the trimmed unquoted
    // text.
    size_t ValueEnd = 0;
};

// Reads both dialects: OLE DB values in single or double quotes (a doubled quote stands for
// itself), ODBC values in braces (a doubled closing brace stands for itself).
std::vector<TPart> Parse(const std::string& text) {
    std::vector<TPart> parts;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const size_t eq = text.find('=', i);
        const size_t semi = text.find(';', i);
        // A segment with no '=' before its ';', as "abc" in "abc;Pwd=x", is skipped; with no later
        // ';' the scan stops.
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            if (semi == std::string::npos) break;
            i = semi + 1;
            continue;
        }
        TPart part;
        part.Key = rtl::Trim(text.substr(i, eq - i));
        i = eq + 1;
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        part.ValueBegin = i;
        // Inside quotes or braces a doubled closer stands for itself, so {a}}b} reads as a}b and
        // 'it''s' as it's; an unterminated value takes the rest of the text.
        if (i < n && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
            const char close = text[i] == '{' ? '}' : text[i];
            ++i;
            while (i < n) {
                if (text[i] == close) {
                    if (i + 1 < n && text[i + 1] == close) {
                        part.Value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part.Value += text[i++];
            }
            part.ValueEnd = i;
            while (i < n && text[i] != ';') ++i;
            // Steps past the ';' that follows the closing quote, dropping anything between them;
            // at the end of the text i passes n, which ends the loop.
            ++i;
        } else {
            size_t end = text.find(';', i);
            if (end == std::string::npos) end = n;
            part.Value = rtl::Trim(text.substr(i, end - i));
            part.ValueEnd = part.ValueBegin + part.Value.size();
            i = end + 1;
        }
        // A part with an empty key, as in "=x", is dropped; duplicate keys are all kept, and Find
        // returns the first.
        if (!part.Key.empty()) parts.push_back(std::move(part));
    }
    return parts;
}

// The first value among several spellings of a key.
std::string Find(const std::vector<TPart>& parts, std::initializer_list<const char*> keys, bool* found = nullptr) {
    // Spellings are tried in the order listed, so the first listed spelling wins even when a later
    // one comes earlier in the text; keys are compared in lower case, so the list must be lower
    // case.
    for (const char* key : keys)
        for (const auto& p : parts)
            if (rtl::LowerCase(p.Key) == key) {
                if (found) *found = true;
                return p.Value;
            }
    if (found) *found = false;
    return {};
}

bool IsPasswordKey(const std::string& key) {
    const std::string k = rtl::LowerCase(key);
    return k == "password" || k == "pwd";
}

// An ODBC attribute value, in braces when it holds a character that would end or confuse it.
std::string OdbcValue(const std::string& value) {
    // Braces are needed for ; { } = or for leading or trailing blanks; only '}' is doubled inside,
    // so a}b becomes {a}}b}.
    const bool plain = value.find_first_of(";{}=") == std::string::npos && value == rtl::Trim(value);
    if (plain) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

bool IsTrue(const std::string& value) {
    const std::string v = rtl::LowerCase(rtl::Trim(value));
    // Only sspi, true and yes count; anything else, empty included, means a user and password
    // login.
    return v == "sspi" || v == "true" || v == "yes";
}

}  // namespace

std::string SqlServerOdbcDriver() {
    // An unset or blank variable falls back to the default driver.
    const char* v = std::getenv(SqlServerOdbcDriverVariable);
    std::string driver = v ? rtl::Trim(v) : std::string();
    return driver.empty() ? std::string(DefaultSqlServerOdbcDriver) : driver;
}

bool IsOdbcConnectionString(const std::string& connectionString) {
    const auto parts = Parse(connectionString);
    bool hasProvider = false;
    Find(parts, {"provider"}, &hasProvider);
    // A Provider key makes the string OLE DB even when it also names a driver or DSN.
    if (hasProvider) return false;
    bool odbc = false;
    Find(parts, {"driver", "dsn", "filedsn"}, &odbc);
    return odbc;
}

bool IsSqlServerOleDbConnectionString(const std::string& connectionString) {
    const std::string provider = rtl::LowerCase(Find(Parse(connectionString), {"provider"}));
    // Prefix match on the lower-cased value, so any suffix after these names is accepted.
    return StartsWith(provider, "sqloledb") || StartsWith(provider, "sqlncli") || StartsWith(provider, "msoledbsql");
}

std::string TranslateOleDbToOdbc(const std::string& oleDbString, const std::string& driver) {
    const auto parts = Parse(oleDbString);
    // FreeTDS is recognised by a case-insensitive substring anywhere in the driver name.
    const bool freeTds = rtl::LowerCase(driver).find("freetds") != std::string::npos;

    // Data Source: host[\instance][,port]; "(local)" and "." are the Windows names of this machine.
    std::string source = rtl::Trim(Find(parts, {"data source", "server", "address", "addr", "network address"}));
    if (StartsWith(rtl::LowerCase(source), "tcp:")) source = source.substr(4);
    std::string port;
    // Example: "tcp:db1\sql,1433" leaves source "db1\sql" and port "1433", and the split below
    // gives host "db1" and instance "sql".
    if (const size_t comma = source.find(','); comma != std::string::npos) {
        port = rtl::Trim(source.substr(comma + 1));
        source = rtl::Trim(source.substr(0, comma));
    }
    std::string host = source, instance;
    if (const size_t slash = source.find('\\'); slash != std::string::npos) {
        host = source.substr(0, slash);
        instance = source.substr(slash + 1);
    }
    if (host == "(local)" || host == "." || host == "(localdb)") host = "localhost";

    // Driver names with blanks go in braces, as ODBC tools write them.
    std::string out = "Driver=" + (driver.find(' ') != std::string::npos && driver.front() != '{' ? "{" + driver + "}"
                                                                                                  : OdbcValue(driver));
    // A port replaces the instance name: db1\sql,1433 gives Server=db1,1433, or for FreeTDS
    // Server=db1;Port=1433.
    std::string server = host;
    if (!port.empty()) {
        if (!freeTds) server += "," + port;
    } else if (!instance.empty()) {
        server += "\\" + instance;
    }
    // With no Data Source at all, no Server key is written.
    if (!server.empty()) out += ";Server=" + OdbcValue(server);
    if (freeTds && !port.empty()) out += ";Port=" + OdbcValue(port);

    bool found = false;
    const std::string database = Find(parts, {"initial catalog", "database"}, &found);
    // An empty Database value is left out just like a missing one.
    if (found && !database.empty()) out += ";Database=" + OdbcValue(database);

    const bool integrated = IsTrue(Find(parts, {"integrated security", "trusted_connection"}));
    // Integrated security drops any user and password from the output.
    if (integrated) {
        out += ";Trusted_Connection=Yes";
    } else {
        bool hasUser = false, hasPassword = false;
        const std::string user = Find(parts, {"user id", "uid", "user"}, &hasUser);
        const std::string password = Find(parts, {"password", "pwd"}, &hasPassword);
        if (hasUser) out += ";UID=" + OdbcValue(user);
        // Unlike the database, a present but empty user or password is kept, so PWD= with nothing
        // is passed on.
        if (hasPassword) out += ";PWD=" + OdbcValue(password);
    }

    const std::string app = Find(parts, {"application name", "app"}, &found);
    if (found && !app.empty()) out += ";APP=" + OdbcValue(app);
    const std::string wsid = Find(parts, {"workstation id", "wsid"}, &found);
    if (found && !wsid.empty()) out += ";WSID=" + OdbcValue(wsid);

    if (freeTds) {
        const std::string tds = Find(parts, {"tds_version"}, &found);
        // Defaults are added only when the key is absent; a present but empty value is passed
        // through as given.
        out += ";TDS_Version=" + (found ? OdbcValue(tds) : std::string("7.4"));
        const std::string charset = Find(parts, {"clientcharset"}, &found);
        out += ";ClientCharset=" + (found ? OdbcValue(charset) : std::string("UTF-8"));
    }
    return out;
}

std::string OdbcConnectionStringFor(const std::string& connectionString) {
    if (IsOdbcConnectionString(connectionString)) return connectionString;
    if (IsSqlServerOleDbConnectionString(connectionString))
        return TranslateOleDbToOdbc(connectionString, SqlServerOdbcDriver());
    // The message masks passwords, since the rejected string may hold one.
    throw EADOError("The ODBC provider does not take this connection string: " + MaskPasswords(connectionString));
}

std::string MaskPasswords(const std::string& connectionString) {
    std::string out = connectionString;
    // Quotes or braces around a value lie inside its offsets and are replaced too, so Pwd={a;b}
    // becomes Pwd=***; an empty value stays as it is.
    const auto parts = Parse(connectionString);
    // From the end, so that earlier offsets stay valid.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (IsPasswordKey(it->Key) && it->ValueEnd > it->ValueBegin)
            out.replace(it->ValueBegin, std::min(it->ValueEnd, out.size()) - it->ValueBegin, "***");
    return out;
}

std::string PasswordOf(const std::string& connectionString) {
    // The first Password or PWD key wins, and its value comes back unquoted.
    return Find(Parse(connectionString), {"password", "pwd"});
}

}  // namespace ado
