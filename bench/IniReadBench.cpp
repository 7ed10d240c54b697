// Reading every value of one INI section: the cost should grow with the keys of the section, not with
// their square.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/IniFiles.h"

namespace {

void BM_ReadSectionValues(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qd_ini_" + std::to_string(::getpid()) + ".ini");
    {
        std::ofstream out(file, std::ios::binary);
        out << "[Other]\r\nx=1\r\n[Big]\r\n";
        for (int i = 0; i < keys; ++i) out << "Key" << i << "=value of key " << i << "\r\n";
    }
    rtl::TIniFile ini(file.string());
    rtl::TStringList values;
    for (auto _ : state) {
        ini.ReadSectionValues("big", values);
        benchmark::DoNotOptimize(values.Count());
    }
    state.SetComplexityN(keys);
    std::filesystem::remove(file);
}
BENCHMARK(BM_ReadSectionValues)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
