/*
 * Checks the ini-backed settings store through its abstract interface: how each kind of value is
 * read from and written to the file, how dates and floats follow the process format settings, how
 * sections are listed and erased, and how a hand-edited file keeps its other lines. Each fixture
 * test gets a fresh temporary folder, and text written into the file after the store was made is
 * seen by the store's next read.
 */
#include "foundation/StaticMemory.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace rtl;

class StaticMemoryTest : public ::testing::Test {
protected:
    TempDir Dir;
    // Declared between Dir and Store because members are built in declaration order, so the path
    // exists before the store is made from it.
    std::string File = Dir / "Settings.ini";
    TQmIniStaticMemory Store{File};
    // The store is used through the abstract type, as its callers hold it.
    TQmStaticMemory& Memory = Store;
};

TEST_F(StaticMemoryTest, ReadsTheValueFormsOfTheFile) {
    Dir.Write("Settings.ini",
              "[s]\nhex=0x1F\njunk=12abc\nfive=5\nzero=0\nword=True\ndate=7/20/2016\n"
              "datetime=7/20/2016 6:30:00 PM\nfloat=0.25\nname= Acme \n");
    EXPECT_EQ(Memory.GetInteger("s", "hex", -1), 31);
    // Trailing junk makes the whole value unreadable, so the default comes back rather than 12.
    EXPECT_EQ(Memory.GetInteger("s", "junk", -1), -1);
    EXPECT_EQ(Memory.Get("s", "five", int32_t{0}), 5);
    // Any non-zero number reads as true and zero reads as false.
    EXPECT_TRUE(Memory.GetBoolean("s", "five", false));
    EXPECT_FALSE(Memory.GetBoolean("s", "zero", true));
    EXPECT_TRUE(Memory.Get("s", "word", true));  // not a number: the default
    EXPECT_FALSE(Memory.Get("s", "word", false));
    EXPECT_EQ(Memory.GetFloat("s", "float", 0), 0.25f);
    EXPECT_EQ(Memory.Get("s", "float", 1.0f), 0.25f);
    // The spaces around the value are dropped, so " Acme " reads as "Acme".
    EXPECT_EQ(Memory.Get("s", "name", "default"), "Acme");
    EXPECT_EQ(Memory.GetString("s", "missing", "default"), "default");
    EXPECT_EQ(Memory.GetDate("s", "date", 0), EncodeDate(2016, 7, 20));
    // A date with a time of day is no date: the default, without its time of day.
    TDateTime evening = EncodeDateTime(2016, 7, 20, 18, 30, 0, 0);
    // The default, evening + 1, is 21 July at 18:30, and only its date, 21 July, comes back.
    EXPECT_EQ(Memory.GetDate("s", "datetime", evening + 1), EncodeDate(2016, 7, 21));
    EXPECT_EQ(Memory.GetDate("s", "missing", evening), EncodeDate(2016, 7, 20));
    EXPECT_EQ(Memory.GetDateTime("s", "datetime", 0), evening);
    EXPECT_EQ(Memory.GetDateTime("s", "missing", evening), evening);
}

TEST_F(StaticMemoryTest, WritesTheValueFormsOfTheFile) {
    TDateTime evening = EncodeDateTime(2016, 7, 20, 18, 30, 0, 0);
    Memory.Save("s", "true", true);
    Memory.Save("s", "false", false);
    Memory.Save("s", "int", int32_t{-42});
    Memory.Save("s", "float", 0.1f);
    Memory.Save("s", "text", "hello");
    Memory.Save("s", "string", std::string("world"));
    Memory.SaveDate("s", "date", evening);
    Memory.SaveDateTime("s", "datetime", evening);
    // A date-time at midnight is written without its time of day.
    Memory.SaveDateTime("s", "midnight", EncodeDate(2016, 7, 20));
    // Booleans are written as 1 and 0, and each line ends in CR LF. A float is written as the
    // double nearest to it with fifteen significant digits, so 0.1f gives 0.100000001490116.
    EXPECT_EQ(Dir.Read("Settings.ini"),
              "[s]\r\ntrue=1\r\nfalse=0\r\nint=-42\r\nfloat=0.100000001490116\r\ntext=hello\r\nstring=world\r\n"
              "date=7/20/2016\r\ndatetime=7/20/2016 6:30:00 PM\r\nmidnight=7/20/2016\r\n");
    // Reading that long text back gives the same float, so nothing is lost.
    EXPECT_EQ(Memory.GetFloat("s", "float", 0), 0.1f);
}

TEST_F(StaticMemoryTest, DatesAndFloatsFollowTheFormatSettings) {
    // Restores the process-wide format settings when the test ends, so the changes below do not
    // reach later tests.
    ScopedFormatSettings keep;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ShortDateFormat = "dd/MM/yyyy";
    FormatSettings.DateSeparator = '.';
    Memory.SaveFloat("s", "f", 2.5f);
    Memory.SaveDate("s", "d", EncodeDate(2016, 7, 20));
    // The '/' in the short date form is written as the date separator, so dd/MM/yyyy with '.'
    // gives 20.07.2016.
    EXPECT_EQ(Dir.Read("Settings.ini"), "[s]\r\nf=2,5\r\nd=20.07.2016\r\n");
    EXPECT_EQ(Memory.GetDate("s", "d", 0), EncodeDate(2016, 7, 20));
    EXPECT_EQ(Memory.GetFloat("s", "f", 0), 2.5f);
    FormatSettings.DecimalSeparator = '.';
    EXPECT_EQ(Memory.GetFloat("s", "f", -1), -1.0f);  // saved under another separator
}

TEST_F(StaticMemoryTest, AreaValuesAndErase) {
    Dir.Write("Settings.ini", "[Area]\na=1\nb=2\n[Other]\nc=3\n");
    // Section names match in any case. Each call returns its own list rather than a shared one,
    // and an unknown section gives an empty list, not null.
    auto first = Memory.GetAreaValues("area");
    auto second = Memory.GetAreaValues("Area");
    EXPECT_EQ(first->ToVector(), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(Memory.GetAreaValues("none")->Count(), 0);
    Memory.EraseArea("AREA");
    EXPECT_EQ(Memory.GetString("Area", "a", "gone"), "gone");
    // Erasing drops the header and every line of the section, and leaves the rest of the file as
    // it was, its LF line ends included.
    EXPECT_EQ(Dir.Read("Settings.ini"), "[Other]\nc=3\n");
}

TEST_F(StaticMemoryTest, TwoStoresOnOneFileSeeEachOthersWrites) {
    // A second store on the same path: each one's write is seen by the other's next read.
    TQmIniStaticMemory other(File);
    other.SaveString("s", "k", "1");
    EXPECT_EQ(Memory.GetString("s", "k", ""), "1");
    Memory.SaveString("s", "k", "2");
    EXPECT_EQ(other.GetString("s", "k", ""), "2");
}

TEST_F(StaticMemoryTest, AHandEditedFileKeepsItsOtherLinesByteForByte) {
    const std::string edited =
        "; Vantrell machine settings\r\n[Directories]\r\n  Data = \"/vt/data/\"  \r\n"
        "\r\n[Log4Zerin]\r\nroot.level=debug ; keep\r\n";
    Dir.Write("Settings.ini", edited);
    Memory.SaveInteger("Log4Zerin", "count", 3);
    // The new key goes at the end of its section, after the comment line, with CR LF. The comment,
    // spaces and quotes elsewhere stay byte for byte.
    EXPECT_EQ(Dir.Read("Settings.ini"), edited + "count=3\r\n");
    // Reading drops the spaces around the key and the value, and the quotes around the value.
    EXPECT_EQ(Memory.GetString("Directories", "Data", ""), "/vt/data/");
}

TEST(StaticMemoryFile, ABareNameLandsInTheWindowsDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "win");
    ScopedWindir windir(dir / "win");
    // A name without a folder is resolved against the Windows directory set by ScopedWindir, and
    // later lookups match section and key in any case.
    TQmIniStaticMemory store("VT5.ini");
    store.SaveString("Sql", "Connection", "x");
    EXPECT_EQ(dir.Read("win/VT5.ini"), "[Sql]\r\nConnection=x\r\n");
    EXPECT_EQ(store.GetString("sql", "connection", ""), "x");
}

TEST(StaticMemoryFile, ARefusedWriteNamesTheFileAsGiven) {
    TempDir dir;
    TQmIniStaticMemory store(dir / "missing/folder/x.ini");
    try {
        store.SaveBoolean("a", "b", true);
        ADD_FAILURE();
    } catch (const EIniFileException& e) {
        // The message names the path exactly as the store was given it, and the refused write
        // leaves no value behind.
        EXPECT_EQ(e.Message(), "Unable to write to " + (dir / "missing/folder/x.ini"));
    }
    EXPECT_EQ(store.GetString("a", "b", "none"), "none");
}
