// One e-log save: a new file written beside the old ones, then given a name that no entry holds in any letter
// case, without replacing. Its cost should not depend on how many files the folder already holds. With the
// folder listings off, as on a network mount whose changes nobody reports, each save looks at the folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/FileSystem.h"
#include "platform/rtl/FolderListings.h"

namespace {

// A folder holding `files` old e-log files, removed when the benchmark ends.
struct TImportFolder {
    std::filesystem::path Path;
    explicit TImportFolder(int files)
        : Path(std::filesystem::temp_directory_path() /
               ("qd_save_" + std::to_string(::getpid()) + "_" + std::to_string(files))) {
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path / "Vantrell");
        for (int i = 0; i < files; ++i)
            std::ofstream(Path / "Vantrell" / ("9" + std::to_string(100000 + i) + "_20240101120000.xml"))
                << "<old/>\r\n";
    }
    ~TImportFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

void BM_SaveBesideOldFiles(benchmark::State& state) {
    const TImportFolder folder(static_cast<int>(state.range(0)));
    const std::string vantrell = (folder.Path / "Vantrell").string() + "/";
    const std::string xml(20000, 'x');  // about the size of a driver's answer
    rtl::detail::SetFolderListingsEnabled(state.range(1) != 0);
    long long n = 0;
    for (auto _ : state) {
        // As the download saves: the folder is checked, then the file written under a new name.
        if (!rtl::DirectoryExists(vantrell)) state.SkipWithError("no folder");
        const std::string name = std::to_string(100000 + n++) + "_20240101120000.xml";
        rtl::TNewFile file(vantrell + name);
        file.WriteLn(xml);
        if (!file.Install(name)) state.SkipWithError("name taken");
    }
    rtl::detail::SetFolderListingsEnabled(true);
}
BENCHMARK(BM_SaveBesideOldFiles)
    ->ArgNames({"files", "listing"})
    ->Args({0, 1})
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
