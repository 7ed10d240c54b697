#pragma once
// A broken property ends the run the way a crash does, so libFuzzer keeps the input that showed it.
#include <cstdio>
#include <cstdlib>
#include <string>

// Runs before a broken property ends the run (abort skips the handlers of atexit).
inline void (*CleanUpOnFail)() = nullptr;

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    if (CleanUpOnFail) CleanUpOnFail();
    std::abort();
}
