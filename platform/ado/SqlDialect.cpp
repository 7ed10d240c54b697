/*
 * Turns SQL Server text into SQLite statements. The whole text is first tokenized, and the tokens'
 * texts join back to the exact input. It is then split into statements at ';' or where a new
 * statement verb stands at the outer level. Each statement is handled in turn: declare and set are
 * dropped while their variable names are remembered, an "if exists … sysobjects" guard becomes a
 * table name, lock-only table hints are removed, SQL Server-only words and variables are refused,
 * and N-strings, "dbo.", a missing INTO or FROM, a parenthesised insert source and TOP are
 * rewritten. Any form not recognised raises EADOError through Refuse, so no statement is ever
 * half-translated.
 */
#include "platform/ado/SqlDialect.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "platform/ado/Provider.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

// Space and Comment are the kinds that Significant skips; every other kind takes part in parsing.
enum class TTok { Space, Comment, Word, QuotedName, String, NString, Number, Variable, Param, Punct };

struct TToken {
    TTok Kind;
    std::string Text;
    // Every keyword comparison uses Lower, so keywords match in any letter case.
    std::string Lower;  // words: lower case; others: the text
};

// '$', '#' and bytes of 0x80 and above are word characters, so "#tmp" stays one Word (which Check
// refuses) and multi-byte names stay whole.
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

[[noreturn]] void Refuse(const std::string& why, const std::string& sql) {
    throw EADOError("Cannot run this SQL Server statement on SQLite (" + why + "): " + sql);
}

// Each branch pushes exactly the range i..j and then moves on from j, so the tokens cover the text
// with no gaps; Join rebuilds it with its blanks and comments.
std::vector<TToken> Tokenize(const std::string& sql) {
    std::vector<TToken> out;
    const size_t n = sql.size();
    size_t i = 0;
    auto push = [&](TTok kind, size_t from, size_t to) {
        std::string text = sql.substr(from, to - from);
        std::string lower = kind == TTok::Word ? rtl::LowerCase(text) : text;
        out.push_back({kind, std::move(text), std::move(lower)});
    };
    // Returns the index just past the closing character. A doubled closing character is an escape,
    // except for ']', where the first one ends the name. Example: 'it''s' is one token. A missing
    // close is refused.
    auto quoted = [&](size_t from, char close) {
        size_t j = from + 1;
        for (;;) {
            if (j >= n) Refuse("unterminated quote", sql);
            if (sql[j] == close) {
                if (j + 1 < n && sql[j + 1] == close && close != ']') {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        size_t j = i;
        if (std::isspace(c)) {
            while (j < n && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
            push(TTok::Space, i, j);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            j = sql.find('\n', i);
            j = j == std::string::npos ? n : j;
            push(TTok::Comment, i, j);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            j = sql.find("*/", i + 2);
            if (j == std::string::npos) Refuse("unterminated comment", sql);
            push(TTok::Comment, i, j + 2);
            j += 2;
        } else if ((c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'') {
            j = quoted(i + 1, '\'');
            push(TTok::NString, i, j);
        } else if (c == '\'') {
            j = quoted(i, '\'');
            push(TTok::String, i, j);
        } else if (c == '[') {
            j = quoted(i, ']');
            push(TTok::QuotedName, i, j);
        } else if (c == '"' || c == '`') {
            j = quoted(i, static_cast<char>(c));
            push(TTok::QuotedName, i, j);
        } else if (c == '@') {
            // Further '@' and word characters belong to the name, so "@@identity" is a single
            // Variable.
            j = i + 1;
            while (j < n && (sql[j] == '@' || IsWordChar(static_cast<unsigned char>(sql[j])))) ++j;
            push(TTok::Variable, i, j);
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (j < n && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '.')) ++j;
            push(TTok::Number, i, j);
        } else if (IsWordChar(c)) {
            while (j < n && IsWordChar(static_cast<unsigned char>(sql[j]))) ++j;
            push(TTok::Word, i, j);
        } else if (c == '?') {
            push(TTok::Param, i, i + 1);
            j = i + 1;
        } else {
            // Two-character operators stay together so that nothing is split by a rewrite.
            static const char* two[] = {"<>", "!=", "<=", ">=", "||", "==", "!<", "!>"};
            // One character by default, widened to two when the text at i starts with one of the
            // listed operators.
            j = i + 1;
            for (const char* t : two)
                if (sql.compare(i, 2, t) == 0) j = i + 2;
            push(TTok::Punct, i, j);
        }
        i = j;
    }
    return out;
}

bool Significant(const TToken& t) { return t.Kind != TTok::Space && t.Kind != TTok::Comment; }

// Matched in Check against whole Word tokens in any letter case, so an identifier with one of
// these names gets the statement refused too.
const std::set<std::string>& SqlServerOnlyWords() {
    static const std::set<std::string> words = {
        "getdate",        "getutcdate", "isnull", "convert",         "datediff",       "dateadd",       "datepart",
        "datename",       "charindex",  "len",    "newid",           "scope_identity", "ident_current", "object_id",
        "objectproperty", "sysobjects", "nolock", "rowlock",         "updlock",        "holdlock",      "tablock",
        "readpast",       "nvarchar",   "exec",   "execute",         "print",          "raiserror",     "go",
        "while",          "output",     "merge",  "identity_insert", "nocount"};
    return words;
}

class TTranslator {
public:
    // Tokenizing happens here, so an unterminated quote or comment throws during construction.
    explicit TTranslator(const std::string& sql) : FSql(sql), FTokens(Tokenize(sql)) {}

    std::vector<TSQLiteStatement> Run() {
        std::vector<TSQLiteStatement> result;
        std::vector<std::vector<TToken>> statements = Split();
        for (auto& st : statements) {
            std::optional<TSQLiteStatement> s = Statement(st);
            if (s) result.push_back(std::move(*s));
        }
        // A text made only of declare, set, blanks or comments still yields one empty statement,
        // so the result is never empty.
        if (result.empty()) result.push_back({std::string(), std::string()});
        return result;
    }

private:
    // Splits the text into statements: at ';' and, since a batch needs no separators, where a new
    // statement keyword stands at the outer level.
    std::vector<std::vector<TToken>> Split() {
        std::vector<std::vector<TToken>> out;
        std::vector<TToken> cur;
        // Parenthesis depth: keywords are looked at only at depth 0, so subqueries never split a
        // statement.
        int depth = 0;
        std::string kind;              // the statement's verb (for a guarded statement, the guarded one)
        bool guardPending = false;     // "if exists (...)" seen, its statement not yet
        bool insertHasSource = false;  // an insert's VALUES or SELECT has begun
        std::string previous;          // the previous significant word at the outer level
        // A piece made only of blanks and comments is dropped; the statement's state is reset for
        // the next one.
        auto flush = [&]() {
            if (std::any_of(cur.begin(), cur.end(), Significant)) out.push_back(std::move(cur));
            cur.clear();
            kind.clear();
            guardPending = insertHasSource = false;
        };
        for (size_t i = 0; i < FTokens.size(); ++i) {
            const TToken& t = FTokens[i];
            // A ';' ends the statement and is kept in neither statement.
            if (t.Kind == TTok::Punct && t.Text == ";") {
                // A separator inside parentheses would end a statement that SQLite reads only in part.
                if (depth > 0) Refuse("a ';' inside parentheses", FSql);
                flush();
                continue;
            }
            // In "insert into t (select …)" the '(' opens the source, so the select inside it
            // counts as the source and not as a new statement.
            if (depth == 0 && t.Kind == TTok::Punct && t.Text == "(" && kind == "insert") {
                const TToken* next = NextSignificant(i);
                if (next && next->Kind == TTok::Word && next->Lower == "select") insertHasSource = true;
            }
            if (depth == 0 && t.Kind == TTok::Word) {
                const std::string& w = t.Lower;
                const bool verb = w == "select" || w == "insert" || w == "update" || w == "delete";
                // The first outer word fixes the statement's kind; after "if", the kind waits for
                // the guarded verb.
                if (kind.empty()) {
                    kind = w;
                    guardPending = w == "if";
                } else if (guardPending) {
                    if (verb) {
                        kind = w;
                        guardPending = false;
                    }
                } else if (kind != "with") {
                    bool starts = w == "declare" || w == "insert" || w == "update" || w == "delete" || w == "if";
                    // "set" starts a statement only before a variable, so UPDATE's "set col = …"
                    // stays in its statement.
                    if (w == "set") {
                        const TToken* next = NextSignificant(i);
                        starts = next && next->Kind == TTok::Variable;
                    }
                    // Example: for "insert into t select 1 select 2", the first select is the
                    // insert's source and sets insertHasSource, and the second one splits. A
                    // select after union, all, except or intersect never splits.
                    if (w == "select")
                        starts = !(kind == "insert" && !insertHasSource) && previous != "union" && previous != "all" &&
                                 previous != "except" && previous != "intersect";
                    if (starts) {
                        flush();
                        kind = w;
                        guardPending = w == "if";
                    }
                }
                if (kind == "insert" && (w == "select" || w == "values")) insertHasSource = true;
                // Only outer-level words count, so "union (select …" does not make the inner
                // select follow "union".
                previous = w;
            }
            if (t.Kind == TTok::Punct && t.Text == "(") ++depth;
            if (t.Kind == TTok::Punct && t.Text == ")") --depth;
            if (depth < 0) Refuse("unbalanced parentheses", FSql);
            cur.push_back(t);
        }
        if (depth != 0) Refuse("unbalanced parentheses", FSql);
        flush();
        return out;
    }

    // Scans FTokens, the whole text, so i must be an index into FTokens and not into one
    // statement.
    const TToken* NextSignificant(size_t i) const {
        for (size_t j = i + 1; j < FTokens.size(); ++j)
            if (Significant(FTokens[j])) return &FTokens[j];
        return nullptr;
    }

    static std::string Join(const std::vector<TToken>& tokens) {
        std::string s;
        for (const auto& t : tokens) s += t.Text;
        return s;
    }

    // Only blanks are trimmed; a leading or trailing comment stays in the text.
    static std::string Trimmed(const std::vector<TToken>& tokens) {
        std::string s = Join(tokens);
        size_t b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return {};
        size_t e = s.find_last_not_of(" \t\r\n");
        return s.substr(b, e - b + 1);
    }

    // Positions of the significant tokens of a statement.
    static std::vector<size_t> Sig(const std::vector<TToken>& st) {
        std::vector<size_t> idx;
        for (size_t i = 0; i < st.size(); ++i)
            if (Significant(st[i])) idx.push_back(i);
        return idx;
    }

    std::optional<TSQLiteStatement> Statement(std::vector<TToken>& st) {
        const std::string& text = FSql;
        std::vector<size_t> sig = Sig(st);
        // Split keeps only pieces with a significant token, so sig[0] always exists.
        const std::string first = st[sig[0]].Lower;
        if (st[sig[0]].Kind != TTok::Word) Refuse("unknown statement", text);
        if (first == "declare") {
            // declare @a <type>[, @b <type>]: SQLite has no variables; the names are remembered so
            // that a later read can be refused, an assignment dropped.
            for (size_t k = 1; k < sig.size(); ++k)
                if (st[sig[k]].Kind == TTok::Variable) FDeclared.insert(rtl::LowerCase(st[sig[k]].Text));
            return std::nullopt;
        }
        if (first == "set") {
            // set @x = (...): dropped; nothing may read the variable afterwards.
            if (sig.size() < 2) Refuse("unknown form of set", text);
            const TToken& var = st[sig[1]];
            // The target must have been declared earlier in the same text, and the right side may
            // read no variable.
            if (!FDeclared.count(rtl::LowerCase(var.Text))) Refuse("variable not declared", text);
            if (sig.size() < 3 || st[sig[2]].Text != "=") Refuse("unknown form of set", text);
            for (size_t k = 3; k < sig.size(); ++k)
                if (st[sig[k]].Kind == TTok::Variable) Refuse("variables are not supported", text);
            // Once set, any later read of the variable is refused by Check.
            FAssignedOnly.insert(rtl::LowerCase(var.Text));
            return std::nullopt;
        }
        std::string ifTable;
        size_t start = 0;  // first token of the statement proper
        if (first == "if") {
            size_t after = 0;
            // The guard's tokens are erased, leaving the guarded statement; the table name is
            // returned as IfTableExists.
            ifTable = ParseIfExists(st, sig, text, after);
            start = after;
            while (start < st.size() && !Significant(st[start])) ++start;
            st.erase(st.begin(), st.begin() + static_cast<long>(start));
            sig = Sig(st);
            if (sig.empty()) Refuse("if exists without a statement", text);
        }
        const std::string verb = st[sig[0]].Lower;
        static const std::set<std::string> dml = {"select", "insert", "update", "delete"};
        static const std::set<std::string> other = {"create", "drop",   "alter",    "with",      "pragma",
                                                    "begin",  "commit", "rollback", "savepoint", "release"};
        // DML is always allowed. Other verbs are allowed only unguarded, so "if exists (…) create
        // table …" is refused.
        if (!dml.count(verb) && (!ifTable.empty() || !other.count(verb)))
            Refuse("unknown statement \"" + st[sig[0]].Text + "\"", text);
        // Hints are removed before Check runs, so words such as updlock or holdlock are refused
        // only when they stand outside a with (…) hint.
        DropLockHints(st, text);
        Check(st, text);
        Rewrite(st, verb, text);
        return TSQLiteStatement{Trimmed(st), ifTable};
    }

    // if exists (select * from dbo.sysobjects where id = object_id(N'[t]') and
    //            OBJECTPROPERTY(id, N'IsUserTable') = 1) ...
    std::string ParseIfExists(const std::vector<TToken>& st, const std::vector<size_t>& sig, const std::string& text,
                              size_t& after) {
        // Matched against the significant tokens in order, words by their lower case and others by
        // their text. "#name" and "#usertable" are slots for string literals.
        static const std::vector<std::string> pattern = {
            "if",    "exists", "(", "select",     "*", "from",  "dbo", ".",   "sysobjects",
            "where", "id",     "=", "object_id",  "(", "#name", ")",   "and", "objectproperty",
            "(",     "id",     ",", "#usertable", ")", "=",     "1",   ")"};
        std::string name;
        size_t k = 0;
        for (const std::string& p : pattern) {
            if (k >= sig.size()) Refuse("unknown form of if", text);
            const TToken& t = st[sig[k]];
            if (p == "#name") {
                if (t.Kind != TTok::NString && t.Kind != TTok::String) Refuse("unknown form of if", text);
                // Example: N'[dbo].[t]' gives t.
                name = TableOfObjectName(Unquote(t), text);
            } else if (p == "#usertable") {
                if ((t.Kind != TTok::NString && t.Kind != TTok::String) || rtl::LowerCase(Unquote(t)) != "isusertable")
                    Refuse("unknown form of if", text);
            } else if ((t.Kind == TTok::Word ? t.Lower : t.Text) != p) {
                Refuse("unknown form of if", text);
            }
            ++k;
        }
        if (name.empty()) Refuse("unknown form of if", text);
        // Position in st of the first token after the guard, or st.size() when nothing follows,
        // which Statement refuses.
        after = k < sig.size() ? sig[k] : st.size();
        return name;
    }

    // The table of an object name as object_id takes it: t, [t], dbo.t, [dbo].[t].
    static std::string TableOfObjectName(const std::string& objectName, const std::string& text) {
        // '[' opens a bracket only at the start of a part, and dots inside brackets stay in the
        // name. Example: "[dbo].[my.t]" gives the parts dbo and my.t, and the result my.t.
        std::vector<std::string> parts(1);
        bool bracketed = false;
        for (char c : objectName) {
            if (c == '[' && !bracketed && parts.back().empty())
                bracketed = true;
            else if (c == ']' && bracketed)
                bracketed = false;
            else if (c == '.' && !bracketed)
                parts.emplace_back();
            else
                parts.back() += c;
        }
        // Refused when a bracket is left open, when there are more than two parts, or when the
        // first part is not dbo.
        if (bracketed || parts.size() > 2 || (parts.size() == 2 && rtl::LowerCase(parts[0]) != "dbo"))
            Refuse("unknown form of if", text);
        return parts.back();
    }

    static std::string Unquote(const TToken& t) {
        std::string s = t.Text;
        // Drops the N, then the outer quotes, then turns each '' into '. Example: N'O''Brien'
        // gives O'Brien.
        if (t.Kind == TTok::NString) s = s.substr(1);
        s = s.substr(1, s.size() - 2);
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            out += s[i];
            if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
        }
        return out;
    }

    // t with (updlock, holdlock) -> t. SQLite locks the whole database and a transaction here holds the
    // write lock from its begin, so hints that only lock more have nothing left to do. Hints that read
    // uncommitted rows, skip locked ones, give up or pick an index would change what a statement does:
    // they are refused.
    static void DropLockHints(std::vector<TToken>& st, const std::string& text) {
        static const std::set<std::string> lockMore = {"holdlock", "serializable", "updlock", "xlock",
                                                       "rowlock",  "paglock",      "tablock", "tablockx"};
        for (size_t i = 0; i < st.size(); ++i) {
            // A hint is "with" followed directly by '('. A CTE's "with x as (" has a name after
            // "with" and is left alone.
            if (st[i].Kind != TTok::Word || st[i].Lower != "with") continue;
            size_t open = i + 1;
            while (open < st.size() && !Significant(st[open])) ++open;
            if (open >= st.size() || st[open].Text != "(") continue;
            size_t before = i;
            while (before > 0 && !Significant(st[before - 1])) --before;
            // There must be a word or quoted name (a table or its alias) before "with"; anything
            // else is left alone.
            if (before == 0 || (st[before - 1].Kind != TTok::Word && st[before - 1].Kind != TTok::QuotedName))
                continue;  // not after a table or its alias
            bool hintNext = true;
            size_t close = open + 1;
            for (;; ++close) {
                if (close >= st.size()) Refuse("unknown form of table hint", text);
                const TToken& t = st[close];
                if (!Significant(t)) continue;
                // Hints must alternate with commas and end at ')'. An empty "with ()" or any hint
                // not in the list is refused. Example: "with (nolock)" is refused.
                if (hintNext && t.Kind == TTok::Word && lockMore.count(t.Lower))
                    hintNext = false;
                else if (!hintNext && (t.Text == "," || t.Text == ")"))
                    hintNext = true;
                else
                    Refuse("table hint \"" + t.Text + "\"", text);
                if (t.Text == ")") break;
            }
            // The hint goes with the blanks before it; a blank stays where the neighbours would touch.
            size_t from = i;
            while (from > 0 && st[from - 1].Kind == TTok::Space) --from;
            // Removes the blanks before "with" through the closing ')'.
            st.erase(st.begin() + static_cast<long>(from), st.begin() + static_cast<long>(close) + 1);
            // Example: "t with (updlock)where" becomes "t where".
            if (from > 0 && from < st.size() && Significant(st[from - 1]) && Significant(st[from]))
                st.insert(st.begin() + static_cast<long>(from), TToken{TTok::Space, " ", " "});
            // from is at least 1 here, because a significant token stands before "with"; the
            // loop's increment resumes at from.
            i = from - 1;  // the loop goes on at the token now at `from`
        }
    }

    // Refuses the SQL Server-only forms that are not rewritten.
    void Check(const std::vector<TToken>& st, const std::string& text) {
        const auto& words = SqlServerOnlyWords();
        for (size_t i = 0; i < st.size(); ++i) {
            const TToken& t = st[i];
            // Every variable is refused; declared or assigned ones get the general message.
            if (t.Kind == TTok::Variable) {
                if (FAssignedOnly.count(rtl::LowerCase(t.Text)) || FDeclared.count(rtl::LowerCase(t.Text)))
                    Refuse("variables are not supported", text);
                Refuse("variable " + t.Text, text);
            }
            if (t.Kind == TTok::Word && words.count(t.Lower)) Refuse("\"" + t.Text + "\"", text);
            if (t.Kind == TTok::Punct && t.Text == "#") Refuse("temporary tables", text);
            // A word starting with '#', such as #t or ##t, names a temporary table.
            if (t.Kind == TTok::Word && !t.Text.empty() && t.Text[0] == '#') Refuse("temporary tables", text);
        }
    }

    void Rewrite(std::vector<TToken>& st, const std::string& verb, const std::string& text) {
        // N'...' -> '...'
        for (auto& t : st)
            if (t.Kind == TTok::NString) {
                // N'…' becomes '…' by dropping the prefix character.
                t.Text = t.Text.substr(1);
                t.Kind = TTok::String;
            }
        // dbo.name -> name
        for (size_t i = 0; i < st.size();) {
            // Only the bare word dbo followed by '.' is removed; "[dbo]." stays. After an erase, i
            // is not advanced.
            if (st[i].Kind == TTok::Word && st[i].Lower == "dbo" && i + 1 < st.size() && st[i + 1].Text == ".")
                st.erase(st.begin() + static_cast<long>(i), st.begin() + static_cast<long>(i) + 2);  // look again at i
            else
                ++i;
        }
        std::vector<size_t> sig = Sig(st);
        if (verb == "insert") {
            // INSERT t -> INSERT INTO t
            if (sig.size() < 2) Refuse("incomplete insert", text);
            if (st[sig[1]].Lower != "into") {
                // Example: "insert t values (1)" becomes "insert INTO t values (1)".
                InsertWord(st, sig[1], "INTO");
                sig = Sig(st);
            }
            // INSERT INTO t(cols) (SELECT ...) -> INSERT INTO t(cols) SELECT ...
            size_t k = 3;  // after "insert into t"
            // Position 3 follows "insert into" and a table name of one token. A '(' not followed
            // by select is taken as the column list and skipped.
            if (k < sig.size() && st[sig[k]].Text == "(" && !(k + 1 < sig.size() && st[sig[k + 1]].Lower == "select"))
                k = Matching(st, sig, k) + 1;  // skip the column list
            if (k < sig.size() && st[sig[k]].Text == "(" && k + 1 < sig.size() && st[sig[k + 1]].Lower == "select") {
                size_t close = Matching(st, sig, k);
                // the source must end the statement
                if (close + 1 != sig.size()) Refuse("text after the inserted rows", text);
                // Without its parentheses the source must still read as one statement.
                if (StartsAnotherStatement(st, sig, k + 1, close)) Refuse("a statement inside the inserted rows", text);
                // The '(' becomes a blank so that "t(a)(select" does not glue together, and the
                // ')' becomes empty. Example: "insert into t(a) (select 1)" becomes "insert into
                // t(a)  select 1".
                st[sig[close]].Text.clear();
                st[sig[k]].Text = " ";
                st[sig[k]].Kind = TTok::Space;
                st[sig[close]].Kind = TTok::Space;
                sig = Sig(st);
            }
        } else if (verb == "delete") {
            // DELETE t WHERE -> DELETE FROM t WHERE; a second FROM (a join) is SQL Server's alone
            if (sig.size() < 2) Refuse("incomplete delete", text);
            if (st[sig[1]].Lower != "from") {
                InsertWord(st, sig[1], "FROM");
                sig = Sig(st);
            }
            // Example: "delete from t from t join u on …" has two outer FROMs and is refused.
            if (CountOuter(st, sig, "from") > 1) Refuse("delete with a join", text);
        } else if (verb == "update") {
            if (CountOuter(st, sig, "from") > 0) Refuse("update with a join", text);
        }
        // TOP is rewritten whatever the verb, so a TOP inside the subquery of an update or delete
        // is rewritten as well.
        RewriteTop(st, text);
    }

    // Puts a keyword before the token at pos with a blank after it, and one before it too where the
    // token before is glued to it ("DELETE[t]").
    static void InsertWord(std::vector<TToken>& st, size_t pos, const std::string& word) {
        std::vector<TToken> add;
        // A blank is added before the word only when the token before it is significant, and one
        // is always added after it.
        if (pos > 0 && Significant(st[pos - 1])) add.push_back({TTok::Space, " ", " "});
        add.push_back({TTok::Word, word, rtl::LowerCase(word)});
        add.push_back({TTok::Space, " ", " "});
        st.insert(st.begin() + static_cast<long>(pos), add.begin(), add.end());
    }

    // sig holds positions in st; a word is counted only outside every parenthesis.
    static int CountOuter(const std::vector<TToken>& st, const std::vector<size_t>& sig, const std::string& word) {
        int depth = 0, count = 0;
        for (size_t k : sig) {
            if (st[k].Text == "(") ++depth;
            if (st[k].Text == ")") --depth;
            if (depth == 0 && st[k].Kind == TTok::Word && st[k].Lower == word) ++count;
        }
        return count;
    }

    // Whether a word between sig[from] (a select) and sig[to] stands at that level where a batch would start
    // a new statement: another select not joined by a set operator, or a statement verb.
    static bool StartsAnotherStatement(const std::vector<TToken>& st, const std::vector<size_t>& sig, size_t from,
                                       size_t to) {
        int depth = 0;
        std::string previous;
        // The scan starts after the select at sig[from] and stops before the closing parenthesis
        // at sig[to]. It follows the same rules as Split.
        for (size_t j = from + 1; j < to; ++j) {
            const TToken& t = st[sig[j]];
            if (t.Text == "(") ++depth;
            if (t.Text == ")") --depth;
            if (depth != 0 || t.Kind != TTok::Word) continue;
            const std::string& w = t.Lower;
            if (w == "declare" || w == "insert" || w == "update" || w == "delete" || w == "if") return true;
            if (w == "set" && j + 1 < to && st[sig[j + 1]].Kind == TTok::Variable) return true;
            if (w == "select" && previous != "union" && previous != "all" && previous != "except" &&
                previous != "intersect")
                return true;
            previous = w;
        }
        return false;
    }

    // Position (in sig) of the parenthesis closing the one at sig[k].
    static size_t Matching(const std::vector<TToken>& st, const std::vector<size_t>& sig, size_t k) {
        int depth = 0;
        for (size_t j = k; j < sig.size(); ++j) {
            if (st[sig[j]].Text == "(") ++depth;
            if (st[sig[j]].Text == ")" && --depth == 0) return j;
        }
        // When no closing parenthesis is found, the position of the last significant token is
        // returned.
        return sig.size() - 1;
    }

    // select [distinct] top N ... -> select [distinct] ... limit N, at the end of that select's level.
    void RewriteTop(std::vector<TToken>& st, const std::string& text) {
        // Each pass rewrites the first remaining "top" and rescans, until none is left.
        for (;;) {
            std::vector<size_t> sig = Sig(st);
            size_t at = sig.size();
            for (size_t k = 0; k < sig.size(); ++k)
                if (st[sig[k]].Kind == TTok::Word && st[sig[k]].Lower == "top") {
                    at = k;
                    break;
                }
            if (at == sig.size()) return;
            size_t sel = at;
            // The select may have distinct or all between it and top.
            if (sel > 0 && (st[sig[sel - 1]].Lower == "distinct" || st[sig[sel - 1]].Lower == "all")) --sel;
            if (sel == 0 || st[sig[sel - 1]].Lower != "select") Refuse("top outside a select", text);
            // the count: N or (N)
            size_t first = at + 1, last = at + 1;
            std::string count;
            if (first < sig.size() && st[sig[first]].Kind == TTok::Number) {
                count = st[sig[first]].Text;
            } else if (first + 2 < sig.size() && st[sig[first]].Text == "(" &&
                       st[sig[first + 1]].Kind == TTok::Number && st[sig[first + 2]].Text == ")") {
                count = st[sig[first + 1]].Text;
                last = first + 2;
            } else {
                Refuse("unknown form of top", text);
            }
            // Example: "top 1e3" or "top (@n)" is refused; only plain digit strings are accepted.
            if (count.find_first_not_of("0123456789") != std::string::npos) Refuse("unknown form of top", text);
            if (last + 1 < sig.size() &&
                (st[sig[last + 1]].Lower == "percent" ||
                 (st[sig[last + 1]].Lower == "with" && last + 2 < sig.size() && st[sig[last + 2]].Lower == "ties")))
                Refuse("top with " + st[sig[last + 1]].Text, text);
            // end of this select: the ')' that closes its level, or the end of the statement
            int depth = 0;
            size_t end = st.size();
            // The end is the ')' that closes this select's level, or the end of the statement.
            // Example: "select * from (select top 5 a from t) x" becomes "select * from (select a
            // from t limit 5) x".
            for (size_t j = sig[last] + 1; j < st.size(); ++j) {
                if (st[j].Text == "(") ++depth;
                if (st[j].Text == ")") {
                    if (depth == 0) {
                        end = j;
                        break;
                    }
                    --depth;
                }
            }
            // place "limit N" after the last significant token before the end
            size_t insertAt = end;
            while (insertAt > 0 && !Significant(st[insertAt - 1])) --insertAt;
            st.insert(st.begin() + static_cast<long>(insertAt),
                      {TToken{TTok::Space, " ", " "}, TToken{TTok::Word, "limit", "limit"},
                       TToken{TTok::Space, " ", " "}, TToken{TTok::Number, count, count}});
            // drop "top N" and the blanks after it
            size_t from = sig[at], to = sig[last] + 1;
            while (to < st.size() && st[to].Kind == TTok::Space) ++to;
            // The limit was inserted at a later position than sig[last], so from and to still
            // point at "top N" and the blanks after it.
            st.erase(st.begin() + static_cast<long>(from), st.begin() + static_cast<long>(to));
        }
    }

    std::string FSql;
    std::vector<TToken> FTokens;
    // Lower-cased names declared anywhere earlier in the same text.
    std::set<std::string> FDeclared;
    // Lower-cased names that a set statement has assigned.
    std::set<std::string> FAssignedOnly;
};

}  // namespace

// A new translator for each call, so declarations never carry over from one call to the next.
std::vector<TSQLiteStatement> TranslateToSQLite(const std::string& sql) { return TTranslator(sql).Run(); }

// Statements are joined with ";\n". A guard appears only as a line comment naming its table, and
// an empty statement contributes an empty text.
std::string TranslatedText(const std::vector<TSQLiteStatement>& statements) {
    std::string s;
    for (const auto& st : statements) {
        if (!s.empty()) s += ";\n";
        if (!st.IfTableExists.empty()) s += "-- if table " + st.IfTableExists + " exists\n";
        s += st.Text;
    }
    return s;
}

}  // namespace ado
