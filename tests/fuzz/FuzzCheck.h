#pragma once
// A broken property ends the run the way a crash does, so libFuzzer keeps the input that showed it.
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}
