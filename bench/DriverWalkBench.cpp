// The driver walk: "select top 1 ... where DriverId > n order by DriverId" steps through TADOQuery
// over one company's drivers. The cost per step should not grow with the number of drivers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ado/ADODB.h"
#include "schema/VantrellSchema.h"

namespace {

// A database made from the embedded schema (its walk index included) with `drivers` drivers for
// company 1 and as many for company 2, so the company condition matters; made once per size and
// removed when the benchmark ends.
struct TWalkDatabase {
    std::filesystem::path Path;
    explicit TWalkDatabase(int drivers)
        : Path(std::filesystem::temp_directory_path() /
               ("qd_walk_" + std::to_string(::getpid()) + "_" + std::to_string(drivers) + ".db")) {
        std::filesystem::remove(Path);
        CreateVantrellDatabase(Path.string(), false);
        ado::TADOConnection c(VantrellConnectionString(Path.string()));
        c.BeginTrans();
        for (std::int64_t company = 1; company <= 2; ++company) {
            c.ExecuteDirect("insert into vt_company (CompanyId, CompanyCode) values (?, ?)",
                            {company, std::string("C") + std::to_string(company)});
            for (int i = 0; i < drivers; ++i)
                c.ExecuteDirect(
                    "insert into vt_driver (CompanyId, LName, FName, FullName, IdNumber) values (?, ?, ?, ?, ?)",
                    {company, std::string("Last") + std::to_string(i), std::string("First"),
                     std::string("Last") + std::to_string(i) + ", First", std::to_string(100000 + i)});
        }
        c.CommitTrans();
    }
    ~TWalkDatabase() {
        std::error_code ignored;
        std::filesystem::remove(Path, ignored);
    }
};

void BM_DriverWalkStep(benchmark::State& state) {
    const int drivers = static_cast<int>(state.range(0));
    const TWalkDatabase database(drivers);
    ado::TADOConnection connection(VantrellConnectionString(database.Path.string()));
    ado::TADOQuery q;
    q.SetConnection(&connection);
    long long last = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        q.Close();
        q.SetSQL("select top 1 * from vt_driver  where  CompanyId = 1  and DriverId > " + std::to_string(last) +
                 " and ( TermDate is NULL ) order by  DriverId asc ");
        q.Open();
        if (q.GetEof()) {
            last = 0;  // end of the company: start again
        } else {
            last = q.FieldByName("DriverId").GetAsLargeInt();
            benchmark::DoNotOptimize(q.FieldByName("FullName").GetAsString());
        }
        ++steps;
    }
    state.SetItemsProcessed(steps);
    state.counters["drivers"] = drivers;
}

}  // namespace

BENCHMARK(BM_DriverWalkStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
