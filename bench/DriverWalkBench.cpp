// The driver walk: "select top 1 ... where DriverId > n order by DriverId" steps through TADOQuery
// over one company's drivers. The cost per step should not grow with the number of drivers, and should
// stay within 1.5 times a bare sqlite3 prepare, step and finalize of the same statement.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/ado/ADODB.h"
#include "platform/ado/SqlDialect.h"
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

std::string StepText(long long last) {
    return "select top 1 * from vt_driver  where  CompanyId = 1  and DriverId > " + std::to_string(last) +
           " and ( TermDate is NULL ) order by  DriverId asc ";
}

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
        q.SetSQL(StepText(last));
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

// The same step on a bare connection: the statement as the dialect adapter sends it, prepared, stepped,
// the same two values read, finalized.
void BM_BareSqliteStep(benchmark::State& state) {
    const int drivers = static_cast<int>(state.range(0));
    const TWalkDatabase database(drivers);
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    long long last = 0;
    for (auto _ : state) {
        const std::string sql = ado::TranslateToSQLite(StepText(last)).front().Text;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            last = sqlite3_column_int64(stmt, 0);
            benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 7))));
        } else {
            last = 0;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    state.counters["drivers"] = drivers;
}

}  // namespace

BENCHMARK(BM_DriverWalkStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSqliteStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{{"BM_DriverWalkStep/1000", "BM_BareSqliteStep/1000"}, 1.5},
                          {{"BM_DriverWalkStep/10000", "BM_BareSqliteStep/10000"}, 1.5},
                          {{"BM_DriverWalkStep/10000", "BM_DriverWalkStep/1000"}, 1.2}});
}
