// A statement on which SQLite ends the whole transaction (a full disk, a file that may not grow, a constraint
// under "or rollback") fails with SQLite's own words for the failure, and the owner's later writes stay in a
// transaction that only a rollback ends.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/ado/SQLiteProvider.h"
#include "tests/support/FileFaults.h"
#include "tests/support/SqliteFiles.h"

using namespace ado;

namespace {

// A folder of its own for one test, removed with what it holds.
struct TScratch {
    std::string Path;
    explicit TScratch(const std::string& name)
        : Path((std::filesystem::path(::testing::TempDir()) / ("qd-failed-" + std::to_string(::getpid()) + "-" + name))
                   .string()) {
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~TScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
};

// A tmpfs of a few pages mounted over a folder while this lives; Mounted() is false without the right to mount.
class TSmallFileSystem {
public:
    explicit TSmallFileSystem(const std::string& folder)
        : FFolder(folder), FMounted(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=96k") == 0) {}
    ~TSmallFileSystem() {
        if (FMounted && ::umount(FFolder.c_str()) != 0) ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;
    bool Mounted() const { return FMounted; }

private:
    std::string FFolder;
    bool FMounted;
};

const char* const KTable = "create table u (id integer primary key, x unique, b blob)";

// Writes rows of 16 KiB in a transaction of the provider until a statement fails; its message.
std::string FillInATransaction(TProvider& p) {
    p.BeginTransaction();
    for (int i = 1; i < 1000; ++i) {
        try {
            p.Execute("insert into u (x, b) values (" + std::to_string(i) + ", randomblob(16384))", {});
        } catch (const EADOError& e) {
            return e.Message();
        }
    }
    return "no statement failed";
}

TEST(FailedTransaction, AFullDiskReadsAsSuch) {
    const TScratch folder("full");
    TSmallFileSystem small(folder.Path);
    if (!small.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string path = folder.Path + "/full.db";
    MakeSqliteDatabase(path, KTable);
    auto p = CreateSQLiteProvider();
    p->Open("Provider=SQLite;Data Source=" + path);
    const std::string message = FillInATransaction(*p);
    EXPECT_EQ(message.substr(0, message.find(" in statement: ")), "database or disk is full") << message;
    p->Rollback();
}

TEST(FailedTransaction, AFileThatMayNotGrowReadsAsAnInputOutputError) {
    const TScratch folder("limited");
    const std::string path = folder.Path + "/limited.db";
    MakeSqliteDatabase(path, KTable);
    const auto raised = RunUnderFileSizeLimit(64 * 1024, [&] {
        auto p = CreateSQLiteProvider();
        p->Open("Provider=SQLite;Data Source=" + path);
        throw EADOError(FillInATransaction(*p));
    });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->substr(0, raised->find(" in statement: ")), "disk I/O error") << *raised;
}

TEST(FailedTransaction, AConstraintThatRollsBackReadsAsSuchAndLaterWritesWaitForARollback) {
    const TScratch folder("constraint");
    const std::string path = folder.Path + "/constraint.db";
    MakeSqliteDatabase(path, std::string(KTable) + "; insert into u (x) values (1)");
    auto p = CreateSQLiteProvider();
    p->Open("Provider=SQLite;Data Source=" + path);
    p->BeginTransaction();
    p->Execute("insert into u (x) values (2)", {});
    try {
        p->Execute("insert or rollback into u (x) values (1)", {});
        ADD_FAILURE() << "no error";
    } catch (const EADOError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: u.x in statement: insert or rollback into u (x) values (1)");
    }
    // A later write of the owner is not committed on its own, and its commit raises.
    p->Execute("insert into u (x) values (3)", {});
    EXPECT_THROW(p->Commit(), EADOError);
    const TResultSet r = p->Execute("select group_concat(x) from u", {});
    EXPECT_EQ(std::get<std::string>(r.Rows.at(0).at(0)), "1");
}

}  // namespace
