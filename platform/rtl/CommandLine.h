#pragma once
// The process's command line. main() stores argc/argv once at start; tests may set their own.
#include <string>
#include <vector>

namespace rtl {

// args[0] is the program as it was started, the rest are its arguments.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(const std::vector<std::string>& args);

// The number of arguments after the program.
int ParamCount();
// ParamStr(0) is the full path of the running executable; ParamStr(i) the i-th argument; empty
// beyond the last.
std::string ParamStr(int index);
// The whole command line: the program as started and every argument, joined by blanks; an argument
// holding a blank stands in double quotes.
std::string CmdLine();

// The full path of the running executable (/proc/self/exe); tests may replace it.
std::string ExecutablePath();
// An empty path goes back to the running executable.
void SetExecutablePath(const std::string& path);

}  // namespace rtl
