/*
 * Quotes names and splits a caller's table text into schema and table for the statements the
 * providers build. Unquoted trims a part and strips one pair of brackets or double quotes.
 * SplitSchema tries each dot from the left until the text before it names a known schema or "dbo".
 */
#include "platform/ado/SqlNames.h"

#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

std::string Unquoted(const std::string& part) {
    std::string s = rtl::Trim(part);
    if (s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '"' && s.back() == '"')))
        s = s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

std::string QuotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char ch : name) {
        quoted += ch;
        // Doubling keeps an inner quote from ending the name: a"b becomes "a""b".
        if (ch == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::pair<std::string, std::string> SplitSchema(const std::string& table, const std::vector<std::string>& schemas) {
    for (size_t dot = table.find('.'); dot != std::string::npos; dot = table.find('.', dot + 1)) {
        const std::string schema = Unquoted(table.substr(0, dot));
        // "dbo.[T]" yields no schema and "T"; "x.T" with "x" not in schemas falls through to the
        // whole text "x.T".
        if (rtl::SameText(schema, "dbo")) return {std::string(), Unquoted(table.substr(dot + 1))};
        for (const auto& s : schemas)
            if (rtl::SameText(s, schema)) return {s, Unquoted(table.substr(dot + 1))};
    }
    return {std::string(), Unquoted(table)};
}

}  // namespace ado
