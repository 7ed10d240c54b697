// Choosing and opening a provider from a connection string.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ado/ADODB.h"

using namespace ado;

// Each of the three bad strings is accepted at construction and fails only in Open, with
// EADOError: a data source in a folder that does not exist, an empty string, and a provider name
// that nothing registered matches.
TEST(AdoConnection, RefusesWhatItCannotOpen) {
    TADOConnection missing("Provider=SQLite;Data Source=/nonexistent/folder/none.db");
    EXPECT_THROW(missing.Open(), EADOError);
    TADOConnection empty("");
    EXPECT_THROW(empty.Open(), EADOError);
    TADOConnection unknown("Provider=NoSuchProvider;Password=secret");
    try {
        unknown.Open();
        ADD_FAILURE() << "opened";
    } catch (const EADOError& e) {
        // The message must name the unknown provider so the cause can be seen.
        EXPECT_NE(std::string(e.what()).find("NoSuchProvider"), std::string::npos);
        // The Password value from the same string must not be copied into that message.
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << "the password must not leak";
    }
}

TEST(AdoConnection, OpensAnExistingDatabaseFileOnly) {
    // The process id in the folder name keeps parallel test runs apart.
    const auto folder = std::filesystem::temp_directory_path() / ("qd_ado_missing_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    TADOConnection c("Provider=SQLite;Data Source=" + (folder / "vantrell.db").string());
    EXPECT_THROW(c.Open(), EADOError);
    // The folder exists but the file does not, so Open must fail without creating the database
    // file.
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no database file is created";
    std::filesystem::remove_all(folder);
}

TEST(AdoConnection, UsesARegisteredProvider) {
    bool asked = false;
    // The factory records whether it got the Driver value without its braces; returning nullptr
    // makes Open fail even though it was asked.
    RegisterProvider("test", [&](const std::string& cs) -> std::unique_ptr<TProvider> {
        asked = TConnectionString(cs).Value("driver") == "Fake";
        return nullptr;
    });
    TADOConnection c("Driver={Fake};Server=x");
    EXPECT_THROW(c.Open(), EADOError);
    EXPECT_TRUE(asked);
    // Unregistering keeps this factory away from later tests in the same process.
    UnregisterProvider("test");
}
