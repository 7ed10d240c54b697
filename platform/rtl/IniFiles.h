#pragma once
// INI files, read and written the way the Windows profile functions do, so that files edited by
// either side stay valid:
// - a bare file name ("VT5.ini") lives in WindowsDirectory(); a name with a folder is used as given;
//   every component is matched without case;
// - section and key names compare without case; the first of several equal sections or keys wins;
// - blanks around names and values are dropped; a value in matching single or double quotes loses
//   them; lines starting with ";" are comments; values are read up to 2047 characters;
// - a write changes only its own line (or adds the key after the last line of its section, or the
//   section at the end of the file) and keeps every other byte; a missing file is created;
// - nothing is cached: every call reads the file, every write reaches the disk at once; a write
//   that fails raises EIniFileException "Unable to write to <file name as given>", and so does a
//   section, key or value holding a line break, which would plant lines of its own in the file.
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <string>
#include <string_view>

namespace rtl {

class EIniFileException : public Exception {
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    virtual ~TIniFile() = default;

    // The name as given to the constructor.
    const std::string& FileName() const { return FFileName; }
    // The file on disk that the name stands for now.
    std::string FullFileName() const;

    virtual std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value);

    // Decimal, or hexadecimal after "0x"/"0X" or "$"; anything else gives the default.
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
    // "0" is False, any other integer True; other texts give the default. Written as "1" / "0".
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
    void WriteBool(std::string_view section, std::string_view ident, bool value);
    // Through the process's format settings; an empty or unconvertible text gives the default.
    double ReadFloat(std::string_view section, std::string_view ident, double def) const;
    void WriteFloat(std::string_view section, std::string_view ident, double value);
    TDateTime ReadDate(std::string_view section, std::string_view ident, TDateTime def) const;
    void WriteDate(std::string_view section, std::string_view ident, TDateTime value);
    TDateTime ReadDateTime(std::string_view section, std::string_view ident, TDateTime def) const;
    void WriteDateTime(std::string_view section, std::string_view ident, TDateTime value);
    TDateTime ReadTime(std::string_view section, std::string_view ident, TDateTime def) const;
    void WriteTime(std::string_view section, std::string_view ident, TDateTime value);

    // The key names of the section, in file order (strings is cleared first).
    virtual void ReadSection(std::string_view section, TStringList& strings) const;
    // The section names, in file order, each once.
    virtual void ReadSections(TStringList& strings) const;
    // "key=value" for every key of the section, the value as ReadString gives it.
    virtual void ReadSectionValues(std::string_view section, TStringList& strings) const;
    virtual void EraseSection(std::string_view section);
    virtual void DeleteKey(std::string_view section, std::string_view ident);
    // A section exists when it holds at least one key.
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view ident) const;
    // Every write already reached the file.
    void UpdateFile() {}

    // How many reads on this thread found the file missing or could not read it (each read as an empty
    // file): a caller that keeps what it read can tell a failed read from an empty file.
    static unsigned long long ReadsFailed();

private:
    std::string ReadFileOrEmpty() const;
    void Store(const std::string& bytes);

    std::string FFileName;
};

}  // namespace rtl
