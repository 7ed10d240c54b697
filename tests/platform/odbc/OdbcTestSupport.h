#pragma once
// Test support for the ODBC provider: a scratch folder and the connection strings of the SQLite ODBC
// driver (registered as "SQLite3" by its Debian package) and of the embedded provider for one file.
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <string>

namespace odbc_test {

class TScratchFolder {
public:
    TScratchFolder() {
        static std::atomic<int> counter{0};
        FPath = std::filesystem::temp_directory_path() /
                ("qd_odbc_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

inline std::string SQLiteOdbcString(const std::string& file) { return "DRIVER=SQLite3;Database=" + file; }
inline std::string EmbeddedString(const std::string& file) { return "Provider=SQLite;Data Source=" + file; }

}  // namespace odbc_test
