/*
 * Tests the file name helpers and DeleteDirectoryTree: what it removes, what it leaves, and the
 * messages of its failures.
 */
#include "foundation/DirectoryList.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// ExtractFileNameNoExt drops only the last extension of the final name. CutAtFirstDot cuts at the
// first dot anywhere in the path, so "/x.y/prog" becomes "/x".
TEST(DirectoryList, FileNamesWithoutExtensionOrAfterTheFirstDot) {
    struct {
        const char* in;
        const char* noExt;
        const char* cut;
    } cases[] = {
        {"prog.exe", "prog", "prog"},
        {"a.b.exe", "a.b", "a"},
        {"prog", "prog", "prog"},
        {"/x.y/prog", "/x.y/prog", "/x"},
        {"/x.y/prog.exe", "/x.y/prog", "/x"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileNameNoExt(c.in), c.noExt) << c.in;
        EXPECT_EQ(CutAtFirstDot(c.in), c.cut) << c.in;
    }
}

// The tree holds a hidden file, an empty folder and a link to a folder outside the tree.
TEST(DirectoryList, DeleteDirectoryTreeLeavesNoTrace) {
    TempDir dir;
    dir.Write("acme/Company.VT5", "Acme\r\n");
    dir.Write("acme/Imports/Vantrell/D1.xml", "<x/>");
    dir.Write("acme/.hidden", "");
    std::filesystem::create_directories(dir.Path() / "acme/empty");
    std::filesystem::create_symlink(dir.Path() / "outside", dir.Path() / "acme/link");
    dir.Write("outside/keep.txt", "kept");
    // "ACME/" names the folder with a trailing delimiter and other case, and it still removes
    // "acme". Each round writes "acme/x" first, so there is a folder to delete.
    for (std::string name : {"ACME/", "acme"}) {
        dir.Write("acme/x", "");
        DeleteDirectoryTree(dir / name);
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "acme")) << name;
    }
    EXPECT_EQ(dir.Read("outside/keep.txt"), "kept");  // a link's target is not followed
}

// Each message is the prefix, then the folder exactly as passed, then the reason.
TEST(DirectoryList, FailuresNameTheFolderAsGiven) {
    TempDir dir;
    const std::string prefix = "Error Deleting Entire Directory Tree: ";
    auto messageOf = [](const std::string& folder) {
        try {
            DeleteDirectoryTree(folder);
        } catch (const EDirException& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    for (std::string name : {dir / "missing", dir / "missing/"})
        EXPECT_EQ(messageOf(name), prefix + name + " No such file or directory");
    EXPECT_EQ(messageOf(""), prefix + " No folder name given");
    // The blank name is kept as given, so its two spaces plus the space before the reason make
    // three.
    EXPECT_EQ(messageOf("  "), prefix + "   No folder name given");
    EXPECT_EQ(messageOf("/"), prefix + "/ The root folder is never deleted");

    if (geteuid() != 0) {  // root may delete anyway
        dir.Write("locked/sub/file", "x");
        // With 0555 on "sub", its file can't be removed. The error names the top folder "locked",
        // and permissions are restored before the checks so the temporary folder can be cleaned
        // up.
        chmod((dir / "locked/sub").c_str(), 0555);
        std::string msg = messageOf(dir / "locked");
        chmod((dir / "locked/sub").c_str(), 0755);
        EXPECT_EQ(msg, prefix + (dir / "locked") + " Permission denied");
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / "locked/sub/file"));
    }
}
