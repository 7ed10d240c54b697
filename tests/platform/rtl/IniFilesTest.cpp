/*
 * Tests that pin down how TIniFile reads, writes and lists INI text, using files under a temporary
 * folder that each test gets fresh. Reads match section and key names without regard to case, take
 * the first match, trim blanks and strip one pair of matching quotes. Writes change only the
 * affected lines, keep the file's line breaks, mode and links, and on any refusal throw
 * EIniFileException and leave the file as it was. Each test writes its files through Dir, drives a
 * TIniFile, then checks the bytes on disk with Dir.Read.
 */
#include "platform/rtl/IniFiles.h"

#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace rtl;

// Fixture whose TempDir is new for each test, so files written by one test never reach another.
class IniFileTest : public ::testing::Test {
protected:
    TempDir Dir;
    // Joins a name onto the temporary folder and returns a string path, which TIniFile takes and
    // which also serves for chmod and stat.
    std::string Path(const std::string& name = "x.ini") const { return Dir / name; }
};

TEST_F(IniFileTest, ReadsTheWayTheProfileFunctionsDo) {
    Dir.Write("x.ini",
              "; a comment=no\r\n"
              "[Directories]\r\n"
              "  Data =  /vt/data/  \r\n"
              "data=second is ignored\r\n"
              "Quoted=\"  kept blanks  \"\r\n"
              "Single='x'\r\n"
              "Mismatch=\"x'\r\n"
              "Empty=\r\n"
              ";Commented=1\r\n"
              "[directories]\r\n"
              "Late=from the second section\r\n"
              "[ Sql ]\n"
              "Connection=Provider=SQLite;Data Source=/x.db\n");
    // The file is written as "x.ini" but opened as "X.INI", so the lookup of the file name must
    // ignore case.
    TIniFile ini(Path("X.INI"));
    struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"directories", "DATA", "/vt/data/"},
        {"Directories", "Quoted", "  kept blanks  "},
        {"Directories", "Single", "x"},
        {"Directories", "Mismatch", "\"x'"},
        {"Directories", "Empty", ""},
        {"Directories", "Commented", "<default>"},
        {"Directories", "; a comment", "<default>"},
        {"Directories", "Late", "<default>"},
        {"SQL", "connection", "Provider=SQLite;Data Source=/x.db"},
        {"Missing", "Data", "<default>"},
    };
    // Trace of the cases: a key matches regardless of case and the first of two equal keys wins.
    // Blanks around a value are trimmed, but blanks inside matching quotes are kept. Mismatched
    // quotes stay as written. Lines starting with ';' are never keys. A second "[directories]"
    // header is never searched, so "Late" falls back to the default. "[ Sql ]" matches "SQL" once
    // its blanks are trimmed, and only the first '=' splits, so the connection string keeps its
    // own '=' signs.
    for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.key;
    EXPECT_EQ(TIniFile(Path("absent.ini")).ReadString("a", "b", "d"), "d");
}

TEST_F(IniFileTest, LongValuesAreCutAt2047CharactersNeverInsideOne) {
    // The value is 2048 characters but 2050 bytes, since each é takes two bytes in UTF-8. Keeping
    // the first 2047 characters yields 2046 'a' plus one whole é, so the cut counts characters
    // rather than bytes.
    std::string longValue = std::string(2046, 'a') + "éé";
    Dir.Write("x.ini", "[s]\nk=" + longValue + "\n");
    EXPECT_EQ(TIniFile(Path()).ReadString("s", "k", ""), std::string(2046, 'a') + "é");
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnLine) {
    const std::string original =
        "; hand edited\r\n"
        "[Directories]\r\n"
        "Data = /old/   ; trailing\r\n"
        "Other=1\r\n"
        "\r\n"
        "[Log4Zerin]\r\n"
        "root.level=debug\r\n";
    Dir.Write("x.ini", original);
    TIniFile ini(Path());
    // The rewritten line takes the key spelling given to the write, drops the spacing and the
    // trailing "; trailing" note, and leaves the header's spelling as it was.
    ini.WriteString("DIRECTORIES", "data", "/new/");
    EXPECT_EQ(Dir.Read("x.ini"),
              "; hand edited\r\n[Directories]\r\ndata=/new/\r\nOther=1\r\n\r\n[Log4Zerin]\r\nroot.level=debug\r\n");
    // A new key goes after the section's last key, ahead of the blank line that separates
    // sections.
    ini.WriteString("Directories", "Added", "2");
    EXPECT_EQ(Dir.Read("x.ini"),
              "; hand edited\r\n[Directories]\r\ndata=/new/\r\nOther=1\r\nAdded=2\r\n\r\n[Log4Zerin]\r\n"
              "root.level=debug\r\n");
    // A section that is not found is appended at the end of the file, with its header spelled as
    // given.
    ini.WriteString("Sql", "Connection", "c");
    EXPECT_EQ(Dir.Read("x.ini"),
              "; hand edited\r\n[Directories]\r\ndata=/new/\r\nOther=1\r\nAdded=2\r\n\r\n[Log4Zerin]\r\n"
              "root.level=debug\r\n[Sql]\r\nConnection=c\r\n");
}

TEST_F(IniFileTest, WritesKeepTheFilesLineBreaksAndMendAMissingLastOne) {
    Dir.Write("unix.ini", "[a]\nk=1");
    TIniFile unix(Path("unix.ini"));
    unix.WriteString("a", "j", "2");
    unix.WriteString("b", "k", "3");
    // The file uses LF, so added lines use LF too, and the missing break after "k=1" is supplied
    // before anything is appended.
    EXPECT_EQ(Dir.Read("unix.ini"), "[a]\nk=1\nj=2\n[b]\nk=3\n");

    TIniFile fresh(Path("fresh.ini"));
    fresh.WriteInteger("s", "n", -5);
    // A file that does not exist yet is created with CRLF line breaks, and the integer is written
    // in plain decimal.
    EXPECT_EQ(Dir.Read("fresh.ini"), "[s]\r\nn=-5\r\n");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
    Dir.Write("x.ini", "[a]\r\nk=1\r\n; note\r\n[b]\r\nk=2\r\nj=3\r\n[c]\r\n");
    TIniFile ini(Path());
    ini.EraseSection("A");
    // Erasing removes the header and every line up to the next header, the "; note" comment
    // included.
    EXPECT_EQ(Dir.Read("x.ini"), "[b]\r\nk=2\r\nj=3\r\n[c]\r\n");
    ini.DeleteKey("b", "K");
    EXPECT_EQ(Dir.Read("x.ini"), "[b]\r\nj=3\r\n[c]\r\n");
    // Deleting or erasing a name that is not present leaves the file unchanged.
    ini.DeleteKey("b", "missing");
    ini.EraseSection("missing");
    EXPECT_EQ(Dir.Read("x.ini"), "[b]\r\nj=3\r\n[c]\r\n");
    EXPECT_TRUE(ini.SectionExists("B"));
    EXPECT_FALSE(ini.SectionExists("c"));  // a section without keys does not count
    EXPECT_TRUE(ini.ValueExists("b", "J"));
    EXPECT_FALSE(ini.ValueExists("b", "k"));
}

TEST_F(IniFileTest, ListsSectionsKeysAndValues) {
    Dir.Write("x.ini", "[a]\nk=1\nj=\"2\"\n; c=3\n[B]\nx=y\n[A]\nz=9\n");
    TIniFile ini(Path());
    TStringList list;
    list.Add("stale");
    // The list is emptied first, so "stale" goes. Sections differing only in case are listed once,
    // under their first spelling.
    ini.ReadSections(list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "B"}));
    // Only the first "[a]" is read, so "z" from "[A]" is missing.
    ini.ReadSection("A", list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"k", "j"}));
    ini.ReadSectionValues("a", list);
    // Values are listed after quote stripping, the same way ReadString returns them.
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"k=1", "j=2"}));
    ini.ReadSectionValues("none", list);
    EXPECT_EQ(list.Count(), 0);
    // Equal keys all read as the first of them.
    Dir.Write("x.ini", "[a]\nk=1\nj=2\nK=3\n");
    // Each key reads back as the value of the first key equal to it, so "K" shows 1, not 3.
    ini.ReadSectionValues("a", list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"k=1", "j=2", "K=1"}));
}

TEST_F(IniFileTest, TypedValueForms) {
    Dir.Write("x.ini",
              "[s]\nhex=0x1F\ndollar=$10\nbad=12abc\nzero=0\nfive=5\nword=True\nfloat=2.5\nbadfloat=2,5\n"
              "date=7/20/2016\ndatetime=7/20/2016 6:30:00 PM\n");
    TIniFile ini(Path());
    // The 0x and $ prefixes are both read as hex: 0x1F is 31 and $10 is 16. Trailing text such as
    // "12abc" gives the default.
    EXPECT_EQ(ini.ReadInteger("s", "hex", -1), 31);
    EXPECT_EQ(ini.ReadInteger("s", "dollar", -1), 16);
    EXPECT_EQ(ini.ReadInteger("s", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("s", "missing", -1), -1);
    EXPECT_FALSE(ini.ReadBool("s", "zero", true));
    EXPECT_TRUE(ini.ReadBool("s", "five", false));
    // "True" is not a number, so ReadBool returns whichever default it was given. Any integer
    // other than 0 reads as true.
    EXPECT_FALSE(ini.ReadBool("s", "word", false));
    EXPECT_TRUE(ini.ReadBool("s", "word", true));
    EXPECT_EQ(ini.ReadFloat("s", "float", 0), 2.5);
    // Only '.' is taken as the decimal point, so "2,5" falls back to the default.
    EXPECT_EQ(ini.ReadFloat("s", "badfloat", -1), -1);
    EXPECT_EQ(ini.ReadDate("s", "date", 0), EncodeDate(2016, 7, 20));
    // ReadDate rejects text that carries a time part, while ReadDateTime accepts it.
    EXPECT_EQ(ini.ReadDate("s", "datetime", -1), -1);
    EXPECT_EQ(ini.ReadDateTime("s", "datetime", 0), EncodeDateTime(2016, 7, 20, 18, 30, 0, 0));

    ini.WriteBool("w", "b", true);
    ini.WriteFloat("w", "f", 0.1f);
    ini.WriteDate("w", "d", EncodeDate(2016, 7, 20));
    ini.WriteDateTime("w", "dt", EncodeDateTime(2016, 7, 20, 18, 30, 0, 0));
    ini.WriteTime("w", "t", EncodeTime(6, 5, 0, 0));
    EXPECT_EQ(ini.ReadString("w", "b", ""), "1");
    // 0.1f widened to double and printed with 15 significant digits gives this string, not "0.1".
    EXPECT_EQ(ini.ReadString("w", "f", ""), "0.100000001490116");
    EXPECT_EQ(ini.ReadString("w", "d", ""), "7/20/2016");
    EXPECT_EQ(ini.ReadString("w", "dt", ""), "7/20/2016 6:30:00 PM");
    EXPECT_EQ(ini.ReadString("w", "t", ""), "6:05:00 AM");
    EXPECT_EQ(ini.ReadTime("w", "t", 0), EncodeTime(6, 5, 0, 0));
}

TEST_F(IniFileTest, BareNamesLiveInTheWindowsDirectoryWhateverTheirCase) {
    // Bare file names resolve inside the folder that ScopedWindir sets, and there the stored
    // "vt5.INI" matches "VT5.ini" despite the difference in case.
    ScopedWindir windir(Dir / "Windows");
    Dir.Write("Windows/vt5.INI", "[Directories]\r\nData=/d/\r\n");
    TIniFile ini("VT5.ini");
    EXPECT_EQ(ini.FileName(), "VT5.ini");
    EXPECT_EQ(ini.ReadString("Directories", "Data", ""), "/d/");
    ini.WriteString("Sql", "Connection", "c");
    EXPECT_EQ(Dir.Read("Windows/vt5.INI"), "[Directories]\r\nData=/d/\r\n[Sql]\r\nConnection=c\r\n");
    // A write through a bare name updates the existing file in that folder and never creates one
    // in the working directory.
    EXPECT_FALSE(std::filesystem::exists("VT5.ini"));

    TIniFile other("Machine.ini");
    other.WriteString("a", "b", "c");
    // A bare name with no matching file is created in that folder, spelled as given.
    EXPECT_EQ(Dir.Read("Windows/Machine.ini"), "[a]\r\nb=c\r\n");
}

TEST_F(IniFileTest, RefusedWritesRaiseWithTheNameAsGiven) {
    TIniFile missingFolder(Path("no/such/folder/x.ini"));
    try {
        missingFolder.WriteString("a", "b", "c");
        ADD_FAILURE();
    } catch (const EIniFileException& e) {
        // The message carries the name exactly as it was passed to the constructor.
        EXPECT_EQ(e.Message(), "Unable to write to " + Path("no/such/folder/x.ini"));
    }
    Dir.Write("x.ini", "[a]\r\nb=1\r\n");
    TIniFile ini(Path());
    // Line breaks would plant lines of their own; the other names could not be read back, or would read
    // as another key.
    for (auto [section, key, value] : {std::tuple{"a", "b", "2\r\n[Evil]\r\nk=v"},
                                       {"a", "b\n", "2"},
                                       {"a\r", "b", "2"},
                                       {"a", "b=c", "2"},
                                       {"a]b", "b", "2"},
                                       {"a", "[b", "2"},
                                       {"a", ";b", "2"},
                                       {"a", " b", "2"},
                                       {"a", "b\t", "2"},
                                       {" a", "b", "2"},
                                       {"a ", "c", "2"}})
        EXPECT_THROW(ini.WriteString(section, key, value), EIniFileException) << section << "/" << key;
    // After all the rejected writes the file is still byte for byte the same, so each check fails
    // before anything is written.
    EXPECT_EQ(Dir.Read("x.ini"), "[a]\r\nb=1\r\n");
    if (geteuid() != 0) {  // root writes anyway
        Dir.Write("ro/x.ini", "[a]\nb=1\n");
        chmod(Path("ro/x.ini").c_str(), 0444);
        TIniFile readOnly(Path("ro/x.ini"));
        EXPECT_THROW(readOnly.WriteString("a", "b", "2"), EIniFileException);
        // The refused write leaves the old value readable.
        EXPECT_EQ(readOnly.ReadString("a", "b", ""), "1");
    }
}

TEST_F(IniFileTest, ALoneCrEndsTheLastLine) {
    struct {
        const char* file;
        const char* section;
        const char* expected;
    } cases[] = {
        {"[S]\r\nk=v\r", "S", "[S]\r\nk=v\r\nnew=x\r\n"},
        {"[S]\r\nk=v\r", "T", "[S]\r\nk=v\r\n[T]\r\nnew=x\r\n"},
        {"[S]\r", "s", "[S]\r\nnew=x\r\n"},
        {"[S]\nk=v\r", "S", "[S]\nk=v\r\nnew=x\n"},
    };
    for (const auto& c : cases) {
        Dir.Write("x.ini", c.file);
        TIniFile ini(Path());
        ini.WriteString(c.section, "new", "x");
        EXPECT_EQ(ini.ReadString(c.section, "new", ""), "x") << c.file;
        // Every case must leave k readable. The fallback "v" equals the stored value, so this only
        // shows that reading still works.
        EXPECT_EQ(ini.ReadString("S", "k", "v"), "v") << c.file;
        // A trailing lone CR counts as the end of a line and is completed to CRLF. In the last
        // case the added line uses the LF of the earlier break.
        EXPECT_EQ(Dir.Read("x.ini"), c.expected) << c.file;
    }
}

// "VT5.ini" of 200 keys, about 21 KB.
static std::string LargeIni() {
    std::string text = "[Directories]\r\n";
    for (int i = 0; i < 200; ++i) text += "Key" + std::to_string(i) + "=" + std::string(90, 'a' + i % 26) + "\r\n";
    return text;
}

TEST_F(IniFileTest, AFailedWriteLeavesTheFileByteForByte) {
    ScopedWindir windir(Dir / "windows");
    Dir.Write("windows/VT5.ini", LargeIni());
    // The text is longer than the 10240-byte limit, so rewriting the file cannot finish, and the
    // error is returned as text.
    auto raised = RunUnderFileSizeLimit(10240, [] { TIniFile("VT5.ini").WriteString("Directories", "Key150", "new"); });
    EXPECT_EQ(raised, "Unable to write to VT5.ini");
    EXPECT_EQ(Dir.Read("windows/VT5.ini"), LargeIni());
    // Exactly one entry remains in the folder, so the failed write left no partial or extra file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path() / "windows"), {}), 1);
}

TEST_F(IniFileTest, WritesKeepModeAndLinksAndWorkInPlaceWhereTheFolderRefusesNewFiles) {
    Dir.Write("x.ini", "[a]\r\nb=1\r\n");
    chmod(Path().c_str(), 0604);
    TIniFile(Path()).WriteString("a", "b", "2");
    struct stat st {};
    stat(Path().c_str(), &st);
    // The permission bits must survive the write unchanged.
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    Dir.Write("real/target.ini", "[a]\r\nb=1\r\n");
    std::filesystem::create_symlink(Dir.Path() / "real/target.ini", Dir.Path() / "link.ini");
    TIniFile(Path("link.ini")).WriteString("a", "b", "2");
    // The link is still a link, and the new text landed in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(Dir.Path() / "link.ini"));
    EXPECT_EQ(Dir.Read("real/target.ini"), "[a]\r\nb=2\r\n");

    // A folder that only lets its files be written.
    chmod(Dir.Path().c_str(), 0755);
    Dir.Write("fixed/writable.ini", "[a]\r\nb=1\r\n");
    Dir.Write("fixed/readonly.ini", "[a]\r\nb=1\r\n");
    chmod(Path("fixed/writable.ini").c_str(), 0666);
    chmod(Path("fixed/readonly.ini").c_str(), 0644);
    // The folder refuses new entries, so a write must change the existing file in place instead of
    // creating and renaming another one.
    chmod(Path("fixed").c_str(), 0555);
    {
        TActAsNobody nobody;
        // Without an unprivileged user, the permission checks below would not show a refusal.
        if (!nobody.Bound()) GTEST_SKIP() << "could not act as an unprivileged user";
        TIniFile(Path("fixed/writable.ini")).WriteString("a", "b", "2");
        EXPECT_THROW(TIniFile(Path("fixed/readonly.ini")).WriteString("a", "b", "2"), EIniFileException);
    }
    EXPECT_EQ(Dir.Read("fixed/writable.ini"), "[a]\r\nb=2\r\n");
    EXPECT_EQ(Dir.Read("fixed/readonly.ini"), "[a]\r\nb=1\r\n");
    // The folder is made writable again so that its entries can be removed afterwards.
    chmod(Path("fixed").c_str(), 0755);
}
