// A logging call with nothing configured for it, as the download makes tens of them per driver: the facade
// looks its settings up in "VT5.ini" at every call, which should cost about one stat, not a parse.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Log4Zerin.h"

namespace {

void BM_LogNotConfigured(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("qd_logbench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // An installation's file: other sections, no logging keys.
        std::ofstream ini(dir / "VT5.ini", std::ios::binary);
        ini << "[Vantrell]\r\nDataPath=/srv/vantrell/data\r\nCompanyPath=/srv/vantrell/companies\r\n";
        for (int i = 0; i < 40; ++i) ini << "Key" << i << "=Value " << i << "\r\n";
        ini << "[Database]\r\nServer=localhost\r\nDatabase=Vantrell\r\n";
    }
    setenv("WINDIR", dir.c_str(), 1);
    InitializeLog4Zerin();
    const std::string row = "<Event><DriverId>D1001</DriverId><EventStatusCode>ON</EventStatusCode></Event>";
    for (auto _ : state) TLog4Zerin::Debug("TDorvelQuarrowInterface", row);
    FinalizeLog4Zerin();
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_LogNotConfigured)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
