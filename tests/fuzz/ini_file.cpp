// Random INI files and random writes: a write either is refused and leaves the file byte for byte as it was,
// or changes only its own key: every other key reads back the value it had, no other key appears, and the
// written key reads back its value (blanks around it and matching quotes dropped, at most 2047 characters).
#include "platform/rtl/IniFiles.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace rtl;

namespace {

std::string FileName;

const std::string Absent = "\n";  // no value read from a file can hold a line feed

std::string Bytes() {
    std::ifstream in(FileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SetBytes(const std::string& bytes) { std::ofstream(FileName, std::ios::binary | std::ios::trunc) << bytes; }

struct TEntry {
    std::string Section, Key, Value;
};

std::vector<TEntry> Entries(const TIniFile& ini) {
    std::vector<TEntry> out;
    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        TStringList keys;
        ini.ReadSection(sections[i], keys);
        for (int k = 0; k < keys.Count(); ++k)
            out.push_back({sections[i], keys[k], ini.ReadString(sections[i], keys[k], Absent)});
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// What reading gives back for a written value.
std::string ReadBack(const std::string& value) {
    std::string v = Trimmed(value);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    size_t chars = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80 && chars++ == 2047) return v.substr(0, i);
    return v;
}

bool Names(const TEntry& e, const std::string& section, const std::string& key) {
    return AnsiSameText(e.Section, section) && AnsiSameText(e.Key, key);
}

std::string Show(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return "\"" + out + "\"";
}

std::string Pick(FuzzedDataProvider& in, const std::vector<std::string>& known) {
    if (!known.empty() && in.ConsumeBool()) return known[in.ConsumeIntegralInRange<size_t>(0, known.size() - 1)];
    return in.ConsumeRandomLengthString(24);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A folder in memory where there is one: each write renames a new file over the old, which on a
    // disk waits for the data and makes the run several times slower.
    std::string dir =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    dir += "/qd-fuzz-ini-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    static const std::string folder = dir;
    FileName = folder + "/fuzz.ini";
    static const auto removeFolder = [] { std::filesystem::remove_all(folder); };
    std::atexit(removeFolder);
    CleanUpOnFail = removeFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    SetBytes(in.ConsumeRandomLengthString(1024));
    TIniFile ini(FileName);
    for (int w = 0; w < 3 && in.remaining_bytes() > 0; ++w) {
        const std::string bytes = Bytes();
        const std::vector<TEntry> before = Entries(ini);
        std::vector<std::string> sections, keys;
        for (const TEntry& e : before) sections.push_back(e.Section);
        const std::string section = Pick(in, sections);
        for (const TEntry& e : before)
            if (AnsiSameText(e.Section, section)) keys.push_back(e.Key);
        const std::string key = Pick(in, keys);
        const std::string value = in.ConsumeRandomLengthString(64);
        auto write = [&] {
            return "write [" + Show(section) + "] " + Show(key) + "=" + Show(value) + " into " + Show(bytes) + ": ";
        };
        try {
            ini.WriteString(section, key, value);
        } catch (const EIniFileException&) {
            if (Bytes() != bytes) Fail(write() + "a refused write changed the file");
            continue;
        }
        for (const TEntry& e : before) {
            if (Names(e, section, key)) continue;
            const std::string now = ini.ReadString(e.Section, e.Key, Absent);
            if (now != e.Value)
                Fail(write() + "[" + Show(e.Section) + "] " + Show(e.Key) + " was " + Show(e.Value) + ", now " +
                     (now == Absent ? "missing" : Show(now)));
        }
        for (const TEntry& e : Entries(ini)) {
            bool known = Names(e, Trimmed(section), Trimmed(key));
            for (const TEntry& b : before) known = known || Names(e, b.Section, b.Key);
            if (!known) Fail(write() + "a new key [" + Show(e.Section) + "] " + Show(e.Key) + " appeared");
        }
        if (section == Trimmed(section) && key == Trimmed(key)) {
            const std::string now = ini.ReadString(section, key, Absent);
            if (now != ReadBack(value)) Fail(write() + "the key reads back " + (now == Absent ? "missing" : Show(now)));
        }
    }
    return 0;
}
