#pragma once
// A temporary folder for one test, removed with everything in it at the end; environment variables
// (WINDIR among them) set for a test's duration.
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the bytes as the whole file, making its folders first.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qd-rtl") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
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

    void Write(const std::string& relative, const std::string& bytes) const { WriteFile(FPath / relative, bytes); }
    std::string Read(const std::string& relative) const { return ReadFile(FPath / relative); }

private:
    std::filesystem::path FPath;
};

// Sets an environment variable for the scope and puts the previous value back (or unsets it again).
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (FOld)
            setenv(FName.c_str(), FOld->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

// Sets WINDIR for the scope and puts the previous value back.
class ScopedWindir : public TScopedEnv {
public:
    explicit ScopedWindir(const std::string& value) : TScopedEnv("WINDIR", value) {}
};
