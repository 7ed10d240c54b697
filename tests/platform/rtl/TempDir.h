#pragma once
// A temporary folder for one test, removed with everything in it at the end; optionally WINDIR
// pointed at it for the test's duration.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qd-rtl-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(FPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string operator/(const std::string& relative) const { return (FPath / relative).string(); }

    void Write(const std::string& relative, const std::string& bytes) const {
        auto p = FPath / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(FPath / relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path FPath;
};

// Sets WINDIR for the scope and puts the previous value back.
class ScopedWindir {
public:
    explicit ScopedWindir(const std::string& value) {
        if (const char* old = std::getenv("WINDIR")) FSaved = old;
        setenv("WINDIR", value.c_str(), 1);
    }
    ~ScopedWindir() {
        if (FSaved)
            setenv("WINDIR", FSaved->c_str(), 1);
        else
            unsetenv("WINDIR");
    }

private:
    std::optional<std::string> FSaved;
};
