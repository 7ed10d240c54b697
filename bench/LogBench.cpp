// A logging call with nothing configured for it, as the download makes tens of them per driver: the facade
// looks its settings up in "VT5.ini" at every call, which should cost about one stat, not a parse.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/Log4Zerin.h"

namespace {

// An installation's "VT5.ini" (other sections, no logging keys) in a folder of its own, named by WINDIR
// directly or through a symbolic link; made once for the run and removed at its end.
class TInstallation {
public:
    enum TKind { Watched, BehindALink, Young };

    explicit TInstallation(TKind kind)
        : FDir(std::filesystem::temp_directory_path() /
               ("qd_logbench_" + std::to_string(::getpid()) + "_" + std::to_string(kind))) {
        std::filesystem::create_directories(FDir / "windows");
        std::ofstream ini(FDir / "windows/VT5.ini", std::ios::binary);
        ini << "[Vantrell]\r\nDataPath=/srv/vantrell/data\r\nCompanyPath=/srv/vantrell/companies\r\n";
        for (int i = 0; i < 40; ++i) ini << "Key" << i << "=Value " << i << "\r\n";
        ini << "[Database]\r\nServer=localhost\r\nDatabase=Vantrell\r\n";
        ini.close();
        FWindir = FDir / "windows";
        if (kind == Watched) return;
        std::filesystem::create_directory_symlink("windows", FDir / "link");
        FWindir = FDir / "link";
        // An unwatched file younger than the coarsest clock tick is read at every call.
        if (kind == BehindALink)
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        else
            std::filesystem::last_write_time(FDir / "windows/VT5.ini",
                                             std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    }
    ~TInstallation() { std::filesystem::remove_all(FDir); }

    // Points the logging at this installation until the end of the scope.
    struct TInUse {
        explicit TInUse(const TInstallation& installation) {
            setenv("WINDIR", installation.FWindir.c_str(), 1);
            InitializeLog4Zerin();
        }
        ~TInUse() { FinalizeLog4Zerin(); }
    };

private:
    std::filesystem::path FDir, FWindir;
};

const std::string Row = "<Event><DriverId>D1001</DriverId><EventStatusCode>ON</EventStatusCode></Event>";

// The file under its own name on a local disk: the kernel reports its changes.
void BM_LogNotConfigured(benchmark::State& state) {
    static TInstallation installation(TInstallation::Watched);
    TInstallation::TInUse inUse(installation);
    for (auto _ : state) TLog4Zerin::Debug("TDorvelQuarrowInterface", Row);
}

// The Windows directory reached through a symbolic link: nothing is watched, the file's status is read.
void BM_LogNotConfiguredBehindALink(benchmark::State& state) {
    static TInstallation installation(TInstallation::BehindALink);
    TInstallation::TInUse inUse(installation);
    for (auto _ : state) TLog4Zerin::Debug("TDorvelQuarrowInterface", Row);
}

// The same with a file younger than the clock's tick (here: dated in the future): it is read at every call.
void BM_LogNotConfiguredReadAgain(benchmark::State& state) {
    static TInstallation installation(TInstallation::Young);
    TInstallation::TInUse inUse(installation);
    for (auto _ : state) TLog4Zerin::Debug("TDorvelQuarrowInterface", Row);
}

}  // namespace

BENCHMARK(BM_LogNotConfigured)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogNotConfiguredBehindALink)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogNotConfiguredReadAgain)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
