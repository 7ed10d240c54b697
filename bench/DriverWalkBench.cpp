// The driver walk: "select top 1 ... where DriverId > n order by DriverId" steps through TADOQuery
// over one company's drivers. The cost per step should not grow with the number of drivers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ado/ADODB.h"

namespace {

std::string ConnectionString(const std::string& path) { return "Provider=SQLite;Data Source=" + path; }

// A database with `drivers` drivers for company 1 (and as many for company 2, so the company
// condition matters), made once per size.
std::string DatabaseWith(int drivers) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qd_walk_" + std::to_string(::getpid()) + "_" + std::to_string(drivers) + ".db");
    if (std::filesystem::exists(path)) return path.string();
    // The driver table with the walk's index, as the embedded schema has it (the benchmark links
    // the access layer only).
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_close(db);
    ado::TADOConnection c(ConnectionString(path.string()));
    c.Execute(
        "create table vt_driver (DriverId INTEGER PRIMARY KEY AUTOINCREMENT, CompanyId integer NOT NULL, "
        "LName varchar(100) COLLATE NOCASE, FName varchar(100) COLLATE NOCASE, FullName varchar(250) COLLATE NOCASE, "
        "IdNumber varchar(20) COLLATE NOCASE, TermDate datetime)");
    c.Execute("create index ix_driver_company_id on vt_driver (CompanyId, DriverId)");
    c.BeginTrans();
    for (std::int64_t company = 1; company <= 2; ++company)
        for (int i = 0; i < drivers; ++i)
            c.ExecuteDirect("insert into vt_driver (CompanyId, LName, FName, FullName, IdNumber) values (?, ?, ?, ?, ?)",
                            {company, std::string("Last") + std::to_string(i), std::string("First"),
                             std::string("Last") + std::to_string(i) + ", First", std::to_string(100000 + i)});
    c.CommitTrans();
    return path.string();
}

void BM_DriverWalkStep(benchmark::State& state) {
    const int drivers = static_cast<int>(state.range(0));
    ado::TADOConnection connection(ConnectionString(DatabaseWith(drivers)));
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
