/*
 * Reads and writes a settings file made of "[section]" headers and "key=value" lines. Each call
 * reads the whole file again and splits it with ParseLines into TLine records that keep byte
 * offsets into the text. It then finds the first matching section and key, compared without case,
 * and for a change edits the text at those offsets and has Store replace the file as a whole.
 * Nothing is kept between calls, so each read sees the file as it is then. A missing or unreadable
 * file reads as empty and adds one to a per-thread count, and all typed reads and writes pass
 * through ReadString and WriteString.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/FileSystem.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rtl {

namespace {

// A value that is read back is cut to this many UTF-8 characters, not bytes.
constexpr size_t MaxValueChars = 2047;

// Other covers blank lines and any line that has no '=' and does not begin with '[' or ';'.
enum class TLineKind { Other, Comment, Section, Key };

struct TLine {
    size_t Begin = 0;  // first byte of the line
    size_t End = 0;    // end of its text, before the line break
    size_t Next = 0;   // first byte after the line break
    TLineKind Kind = TLineKind::Other;
    std::string Name;   // section or key name, trimmed
    std::string Value;  // key value, trimmed and unquoted
};

// The key's value through `tryParse`; the default when the key is missing or its text does not convert.
double ReadParsed(const TIniFile& ini, std::string_view section, std::string_view ident, double def,
                  bool (*tryParse)(std::string_view, double&)) {
    double v;
    return tryParse(ini.ReadString(section, ident, ""), v) ? v : def;
}

// Only spaces and tabs count as blanks, so a stray '\r' inside a line is kept.
std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

std::string Unquote(std::string v) {
    // Only a matching pair of the same quote comes off: "'a'" becomes "a", but "\"a'" stays as it
    // is, and inner quotes are kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// At most n characters of UTF-8 text, never cut inside a character.
std::string CutChars(std::string v, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // Lead bytes, which are all bytes but those of the form 10xxxxxx, are counted, and the
        // text is cut where the (n+1)th character would start. With n = 2, "héllo" becomes "hé",
        // with the two-byte é kept whole.
        if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80) {
            if (chars == n) {
                v.resize(i);
                break;
            }
            ++chars;
        }
    }
    return v;
}

std::vector<TLine> ParseLines(const std::string& text) {
    std::vector<TLine> lines;
    size_t i = 0;
    while (i < text.size()) {
        TLine line;
        line.Begin = i;
        size_t nl = text.find('\n', i);
        line.Next = nl == std::string::npos ? text.size() : nl + 1;
        line.End = nl == std::string::npos ? text.size() : nl;
        // A "\r" before the "\n" is left out of End but not out of Next, so CRLF and LF files
        // parse alike. The last line, without a break, has Next == End == size.
        if (line.End > line.Begin && text[line.End - 1] == '\r') --line.End;
        std::string content = TrimBlanks(std::string_view(text).substr(line.Begin, line.End - line.Begin));
        if (!content.empty() && content[0] == ';') {
            line.Kind = TLineKind::Comment;
        } else if (!content.empty() && content[0] == '[') {
            line.Kind = TLineKind::Section;
            size_t close = content.find(']');
            // The section name runs up to the first ']', or to the end of the line when there is
            // none.
            line.Name = TrimBlanks(
                std::string_view(content).substr(1, close == std::string::npos ? std::string::npos : close - 1));
        } else if (auto eq = content.find('='); eq != std::string::npos) {
            line.Kind = TLineKind::Key;
            // The name ends at the first '=', so a value may hold further '=' signs.
            line.Name = TrimBlanks(std::string_view(content).substr(0, eq));
            line.Value = Unquote(TrimBlanks(std::string_view(content).substr(eq + 1)));
        }
        i = line.Next;
        lines.push_back(std::move(line));
    }
    return lines;
}

// The line range of the first section of that name: header index and one past its last line.
struct TSectionRange {
    size_t Header;
    size_t End;
};

// Only the first section of a name is found, so later sections of the same name are ignored by
// reads and writes alike; its range ends at the next header of any name.
std::optional<TSectionRange> FindSection(const std::vector<TLine>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Kind == TLineKind::Section && AnsiSameText(lines[i].Name, section)) {
            size_t e = i + 1;
            while (e < lines.size() && lines[e].Kind != TLineKind::Section) ++e;
            return TSectionRange{i, e};
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<TLine>& lines, const TSectionRange& range, std::string_view ident) {
    // Only the first key of a name in the range counts; later ones of that name are never read or
    // changed.
    for (size_t i = range.Header + 1; i < range.End; ++i)
        if (lines[i].Kind == TLineKind::Key && AnsiSameText(lines[i].Name, ident)) return i;
    return std::nullopt;
}

// Whether the entry reads back as written under its own names and leaves every other one alone: a line
// break would plant lines of its own; blanks around a name are dropped when read; "=" ends a key and "]"
// a section name; a key beginning with "[" or ";" reads as a section or a comment.
bool CanBeReadBack(std::string_view section, std::string_view ident, std::string_view value) {
    for (std::string_view part : {section, ident, value})
        if (part.find_first_of("\r\n") != std::string_view::npos) return false;
    for (std::string_view name : {section, ident})
        if (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t'))
            return false;
    if (section.find(']') != std::string_view::npos || ident.find('=') != std::string_view::npos) return false;
    // An empty key name passes, and its entry is written as "=value".
    return ident.empty() || (ident.front() != '[' && ident.front() != ';');
}

std::string LineBreakOf(const std::string& text) {
    // CRLF is chosen when the text holds any CRLF or holds no line break at all, which includes a
    // new or empty file; otherwise LF.
    if (text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos) return "\r\n";
    return "\n";
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::FullFileName() const {
    // A name without a PathDelim is placed in WindowsDirectory(); either way the path goes through
    // ResolvePath.
    if (FFileName.find(PathDelim) == std::string::npos)
        return ResolvePath(IncludeTrailingPathDelimiter(WindowsDirectory()) + FFileName);
    return ResolvePath(FFileName);
}

namespace {

// Each thread counts only its own failed reads.
thread_local unsigned long long FailedReads = 0;

}  // namespace

unsigned long long TIniFile::ReadsFailed() { return FailedReads; }

std::string TIniFile::ReadFileOrEmpty() const {
    try {
        return ReadFileBytes(FullFileName());
    } catch (const EInOutError&) {
        ++FailedReads;
        return std::string();  // a missing or unreadable file reads as absent, as the profile functions do
    }
}

void TIniFile::Store(const std::string& bytes) {
    try {
        // The whole new text goes to a new file that then takes the file's place, so a failed write leaves
        // the file as it was.
        TTextFile file;
        file.Replace(FullFileName(), true);
        file.Write(bytes);
        file.Close();
    } catch (const EInOutError&) {
        // The message names the file as given, not the resolved path.
        throw EIniFileException("Unable to write to " + FFileName);
    }
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const {
    std::string text = ReadFileOrEmpty();
    auto lines = ParseLines(text);
    auto range = FindSection(lines, section);
    // The default comes back only when the section or key is missing; a key present with an empty
    // value gives "".
    if (!range) return std::string(def);
    auto key = FindKey(lines, *range, ident);
    if (!key) return std::string(def);
    return CutChars(lines[*key].Value, MaxValueChars);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    // An entry that would not read back as written is refused before anything is read or written.
    if (!CanBeReadBack(section, ident, value)) throw EIniFileException("Unable to write to " + FFileName);
    std::string text;
    std::string name = FullFileName();
    // Unlike the reads, a file that exists but cannot be read fails the write instead of being
    // overwritten with the new entry alone.
    if (FileExists(name)) {
        try {
            text = ReadFileBytes(name);
        } catch (const EInOutError&) {
            throw EIniFileException("Unable to write to " + FFileName);
        }
    }
    std::string nl = LineBreakOf(text);
    std::string entry = std::string(ident) + "=" + std::string(value);
    auto lines = ParseLines(text);
    auto range = FindSection(lines, section);
    if (range) {
        if (auto key = FindKey(lines, *range, ident)) {
            const TLine& l = lines[*key];
            // Only the line's text is replaced; its line break stays as it was.
            text.replace(l.Begin, l.End - l.Begin, entry);
        } else {
            // After the section's last line that is not blank.
            size_t last = range->Header;
            for (size_t i = range->Header + 1; i < range->End; ++i)
                if (lines[i].End > lines[i].Begin &&
                    !TrimBlanks(std::string_view(text).substr(lines[i].Begin, lines[i].End - lines[i].Begin)).empty())
                    last = i;
            const TLine& l = lines[last];
            // In this case the last line ends the file with no break, so the break goes before the
            // entry.
            if (l.Next == l.End)  // the file ends without a line break
                text.insert(l.Next, nl + entry);
            else if (text[l.Next - 1] == '\r')  // a lone CR ends the file: make it a whole line break
                text.insert(l.Next, "\n" + entry + nl);
            else
                text.insert(l.Next, entry + nl);
        }
    } else {
        // The last line's break is completed first, so the new header always starts a line of its
        // own.
        if (!text.empty() && text.back() == '\r')
            text += '\n';
        else if (!text.empty() && text.back() != '\n')
            text += nl;
        text += "[" + std::string(section) + "]" + nl + entry + nl;
    }
    Store(text);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const {
    std::string s = ReadString(section, ident, "");
    // "0x1F" is rewritten to "$1F" before StrToIntDef; "0x" on its own is too short and is left as
    // it is.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
    return StrToIntDef(s, def);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
    WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
    // Any nonzero integer reads as true; text that is not an integer gives the default.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) const {
    return ReadParsed(*this, section, ident, def, TryStrToFloat);
}

void TIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

TDateTime TIniFile::ReadDate(std::string_view section, std::string_view ident, TDateTime def) const {
    return ReadParsed(*this, section, ident, def, TryStrToDate);
}

void TIniFile::WriteDate(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, DateToStr(value));
}

TDateTime TIniFile::ReadDateTime(std::string_view section, std::string_view ident, TDateTime def) const {
    return ReadParsed(*this, section, ident, def, TryStrToDateTime);
}

void TIniFile::WriteDateTime(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, DateTimeToStr(value));
}

TDateTime TIniFile::ReadTime(std::string_view section, std::string_view ident, TDateTime def) const {
    return ReadParsed(*this, section, ident, def, TryStrToTime);
}

void TIniFile::WriteTime(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, TimeToStr(value));
}

void TIniFile::ReadSection(std::string_view section, TStringList& strings) const {
    strings.Clear();
    std::string text = ReadFileOrEmpty();
    auto lines = ParseLines(text);
    auto range = FindSection(lines, section);
    if (!range) return;
    // Key names are listed in file order, and duplicate names are listed more than once.
    for (size_t i = range->Header + 1; i < range->End; ++i)
        if (lines[i].Kind == TLineKind::Key) strings.Add(lines[i].Name);
}

void TIniFile::ReadSections(TStringList& strings) const {
    strings.Clear();
    std::string text = ReadFileOrEmpty();
    std::unordered_set<std::string> seen;
    for (const auto& line : ParseLines(text))
        if (line.Kind == TLineKind::Section && seen.insert(AnsiLowerCase(line.Name)).second) strings.Add(line.Name);
}

void TIniFile::ReadSectionValues(std::string_view section, TStringList& strings) const {
    strings.Clear();
    std::string text = ReadFileOrEmpty();
    auto lines = ParseLines(text);
    auto range = FindSection(lines, section);
    if (!range) return;
    // One pass: every key line with the value of the first key of its name, as ReadString reads it.
    std::unordered_map<std::string, size_t> first;
    for (size_t i = range->Header + 1; i < range->End; ++i) {
        if (lines[i].Kind != TLineKind::Key) continue;
        // try_emplace keeps the index of the first key of each name, so "a=1" followed by "A=2"
        // lists "a=1" and "A=1".
        size_t key = first.try_emplace(AnsiLowerCase(lines[i].Name), i).first->second;
        strings.Add(lines[i].Name + "=" + CutChars(lines[key].Value, MaxValueChars));
    }
}

void TIniFile::EraseSection(std::string_view section) {
    std::string text = ReadFileOrEmpty();
    auto lines = ParseLines(text);
    auto range = FindSection(lines, section);
    if (!range) return;
    // Only the first section of that name goes, from its header up to the next header or the end
    // of the file, along with any comments in it.
    size_t begin = lines[range->Header].Begin;
    size_t end = range->End < lines.size() ? lines[range->End].Begin : text.size();
    text.erase(begin, end - begin);
    Store(text);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
    std::string text = ReadFileOrEmpty();
    auto lines = ParseLines(text);
    auto range = FindSection(lines, section);
    if (!range) return;
    auto key = FindKey(lines, *range, ident);
    if (!key) return;
    // The whole line goes, its line break included.
    text.erase(lines[*key].Begin, lines[*key].Next - lines[*key].Begin);
    Store(text);
}

bool TIniFile::SectionExists(std::string_view section) const {
    TStringList keys;
    ReadSection(section, keys);
    // A section that has a header but no keys counts as absent.
    return keys.Count() > 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
    TStringList keys;
    ReadSection(section, keys);
    // The check is made on the key names from ReadSection, so it rests on how TStringList::IndexOf
    // compares them.
    return keys.IndexOf(ident) >= 0;
}

}  // namespace rtl
