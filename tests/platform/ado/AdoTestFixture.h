#pragma once
// The database fixture of the data-access tests: a demo database in a temporary folder, reached
// through the connection string that the test parameter makes. The SQLite provider is one
// parameter (AdoSQLiteBackend.cpp); another provider runs the same suite by instantiating
// AdoDatabaseTest with its own TAdoTestBackend.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ado/ADODB.h"

struct TAdoTestBackend {
    const char* Name;
    // The connection string for a database file.
    std::function<std::string(const std::string& path)> ConnectionString;
    // Whether the data source offers the Vantrell stored procedures.
    bool Procedures = true;
    // Whether the data source stops a statement at its time limit.
    bool TimeLimits = true;
};

// Names the backend in test listings.
inline void PrintTo(const TAdoTestBackend& backend, std::ostream* os) { *os << backend.Name; }

class AdoDatabaseTest : public ::testing::TestWithParam<TAdoTestBackend> {
protected:
    void SetUp() override;
    void TearDown() override;

    // One value of the database, read directly (first column of the first row, "" for none or NULL).
    std::string Scalar(const std::string& sql);
    // Statements the connection reported since the last call (as built, and as sent).
    std::vector<ado::TStatementEvent> TakeStatements();
    // Opens company 1's speed limits as a batch and posts two pending edits: the first row's Description
    // becomes "Motorway", the second row's Allowed becomes secondAllowed.
    void PostTwoSpeedLimitEdits(ado::TADODataSet& ds, double secondAllowed) {
        ds.SetConnection(FConnection.get());
        ds.SetLockType(ado::ltBatchOptimistic);
        ds.SetCommandText("select * from vt_speedlimit where CompanyId = 1 order by SpeedLimitId");
        ds.Open();
        ds.Edit();
        ds.FieldByName("Description").SetAsString("Motorway");
        ds.Post();
        ds.Next();
        ds.Edit();
        ds.FieldByName("Allowed").SetAsFloat(secondAllowed);
        ds.Post();
    }

    std::filesystem::path FFolder;
    std::string FPath;
    std::unique_ptr<ado::TADOConnection> FConnection;
    std::vector<ado::TStatementEvent> FStatements;
};
