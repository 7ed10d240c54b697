/*
 * Byte-level and UTF-8 text helpers: trimming, case mapping, comparison, quoting and pattern
 * replacement. The plain functions fold only the ASCII letters a to z and work byte by byte. The
 * Ansi ones decode UTF-8 through MapUtf8, map each code point through a locale and encode it
 * again. AnsiCompareText then orders the lowercased texts by the environment's collation. Both
 * locales are created once, on first use, and every later call shares them.
 */
#include "platform/rtl/SysUtils.h"

#include <locale.h>
#include <string.h>
#include <algorithm>
#include <cstring>
#include <cwctype>

namespace rtl {

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(0, e));
}

std::string UpperCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string LowerCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

namespace {

locale_t Utf8Locale() {
    static locale_t loc = [] {
        // Tries the UTF-8 C locale for character classes and falls back to the plain C locale when
        // the system lacks it. The locale is built once, on the first call.
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l ? l : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return loc;
}

// The user's collation (LC_COLLATE / LANG of the environment), with UTF-8 character classes.
locale_t UserCollation() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", nullptr);
        // An empty name takes the categories from the environment. If that locale cannot be
        // created, C.UTF-8 is used for every category.
        return l ? l : newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    }();
    return loc;
}

template <typename Map>
std::string MapUtf8(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. A continuation byte, or 0xF8 and above, gives 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            out += static_cast<char>(c);  // not UTF-8: keep the byte
            ++i;
            continue;
        }
        // The lead byte keeps its low bits through the mask 0x1F, 0x0F or 0x07, and each
        // continuation byte then adds six bits. For "é" (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03 <<
        // 6) | 0x29 = 0xE9.
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = text[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is copied as it stands. The scan restarts at the next byte, so each
        // following byte is judged anew.
        if (!ok) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The mapped code point is encoded by its own value, so the output can be longer or
        // shorter than the input, and the reserve is only a first guess. Continuing the example,
        // towupper gives 0xC9, written as C3 89.
        uint32_t m = static_cast<uint32_t>(map(static_cast<wint_t>(cp)));
        char buf[4];
        int n;
        if (m < 0x80) {
            buf[0] = static_cast<char>(m);
            n = 1;
        } else if (m < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (m >> 6));
            buf[1] = static_cast<char>(0x80 | (m & 0x3F));
            n = 2;
        } else if (m < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (m >> 12));
            buf[1] = static_cast<char>(0x80 | ((m >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (m & 0x3F));
            n = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (m >> 18));
            buf[1] = static_cast<char>(0x80 | ((m >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((m >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (m & 0x3F));
            n = 4;
        }
        out.append(buf, n);
        i += len;
    }
    return out;
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
    return MapUtf8(text, [](wint_t c) { return towupper_l(c, Utf8Locale()); });
}

std::string AnsiLowerCase(std::string_view text) {
    return MapUtf8(text, [](wint_t c) { return towlower_l(c, Utf8Locale()); });
}

int CompareStr(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    // Byte order of the two texts, reduced to -1, 0 or 1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

namespace {
inline unsigned char AsciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}
}  // namespace

// Compares without allocating: names are compared this way on every field and column lookup.
int CompareText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = AsciiUpper(static_cast<unsigned char>(a[i]));
        const unsigned char y = AsciiUpper(static_cast<unsigned char>(b[i]));
        // Letters are folded to upper case, so punctuation between Z and a sorts after every
        // letter: "a" folds to 0x41 and so comes before "_" (0x5F).
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Checking the lengths first skips the byte scan for texts that cannot be equal.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int AnsiCompareText(std::string_view a, std::string_view b) {
    // Both texts are lowercased first, so case is ignored for every letter and not only for a to
    // z.
    std::string la = AnsiLowerCase(a), lb = AnsiLowerCase(b);
    int r = strcoll_l(la.c_str(), lb.c_str(), UserCollation());
    if (r == 0) r = la.compare(lb);  // collation ties between different texts: keep an order
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Compares the lowercased bytes for equality, without consulting the collation.
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiLowerCase(a) == AnsiLowerCase(b); }

std::string QuotedStr(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        // For example, O'Brien becomes 'O''Brien'.
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

std::string StringReplace(std::string_view text, std::string_view oldPattern, std::string_view newPattern, int flags) {
    // An empty pattern would match at every position, so the text comes back unchanged instead.
    if (oldPattern.empty()) return std::string(text);
    // Folding letters a to z keeps every byte in place, so positions found in the folded text
    // hold in the given one.
    std::string hay = (flags & rfIgnoreCase) ? UpperCase(text) : std::string(text);
    std::string needle = (flags & rfIgnoreCase) ? UpperCase(oldPattern) : std::string(oldPattern);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t f = hay.find(needle, pos);
        if (f == std::string::npos) break;
        out.append(text.substr(pos, f - pos));
        out.append(newPattern);
        // The search goes on after the match, so replacements never overlap and inserted text is
        // never searched again. Replacing "aa" by "b" in "aaa" gives "ba".
        pos = f + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace rtl
