/*
 * Keeps the process's command line in one function-local vector, which both SetCommandLine
 * overloads replace whole, and answers ParamCount, ParamStr and CmdLine from it. ExecutablePath
 * prefers a path given to SetExecutablePath, then the target of /proc/self/exe read once, then the
 * first stored argument; ParamStr(0) goes through it. With nothing stored, ParamCount is zero and
 * every other ParamStr is empty.
 */
#include "platform/rtl/CommandLine.h"

#include <filesystem>
#include <system_error>

namespace rtl {

namespace {

std::vector<std::string>& Args() {
    static std::vector<std::string> args;
    return args;
}

std::string& ExecutableOverride() {
    static std::string path;
    return path;
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    // A null entry becomes an empty argument, so the count still matches argc.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    SetCommandLine(args);
}

void SetCommandLine(const std::vector<std::string>& args) { Args() = args; }

// The program itself is not counted: {"prog","a","b"} gives 2, and an empty vector gives 0 rather
// than -1.
int ParamCount() { return Args().empty() ? 0 : static_cast<int>(Args().size()) - 1; }

std::string ParamStr(int index) {
    if (index == 0) return ExecutablePath();
    if (index < 0 || index >= static_cast<int>(Args().size())) return std::string();
    return Args()[index];
}

std::string CmdLine() {
    std::string line;
    const auto& args = Args();
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        // The program at index 0 is never quoted; an empty argument is quoted so that it still
        // shows, as "".
        if (i > 0 && (args[i].find(' ') != std::string::npos || args[i].empty()))
            line += '"' + args[i] + '"';
        else
            line += args[i];
    }
    return line;
}

std::string ExecutablePath() {
    if (!ExecutableOverride().empty()) return ExecutableOverride();
    // The running image never changes: read once.
    static const std::string self = [] {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : p.string();
    }();
    if (!self.empty()) return self;
    return Args().empty() ? std::string() : Args()[0];
}

void SetExecutablePath(const std::string& path) { ExecutableOverride() = path; }

}  // namespace rtl
