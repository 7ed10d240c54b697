#pragma once
// A sandbox Vantrell installation for the domain objects: WINDIR with "VT5.ini" (logging to a file),
// a data root with company folders and "Settings.ini" whose connection names an embedded database made
// from the schema, and the process-wide folder resolver and session. The statement observer of a
// connection collects the texts the domain code sends.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "domain/VtoCompany.h"
#include "foundation/Log4Zerin.h"
#include "foundation/uVtDbSession.h"
#include "platform/ado/ADODB.h"
#include "schema/VantrellSchema.h"
#include "tests/support/MachineIni.h"
#include "tests/support/TempDir.h"

class DomainFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qd-domain-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = pattern;
        Windir.emplace((Root / "windows").string());
        WriteFile(Root / "windows" / "VT5.ini", IniSection("Directories", InstallationFolders(Root)) +
                                                    IniSection("Log4Zerin", DebugLogging(LogFile())));
        DatabaseFile = (Root / "vantrell.db").string();
        CreateVantrellDatabase(DatabaseFile, false);
        WriteFile(Root / "data" / "Settings.ini", "[Sql]\nConnection=" + VantrellConnectionString(DatabaseFile) + "\n");
        for (const char* code : {"ACME", "BETA"})
            WriteFile(Root / "data" / code / "Company.VT5", std::string(code) + " Trucking\r\n");
        Db = std::make_unique<ado::TADOConnection>(VantrellConnectionString(DatabaseFile));
        InitializeLog4Zerin();
        InitializeVtDbSession();
    }

    void TearDown() override {
        FinalizeVtDbSession();
        FinalizeLog4Zerin();
        Db.reset();
        Windir.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }

    std::string Dir(const std::string& relative) const { return (Root / relative).string() + "/"; }
    std::string DataRoot() const { return Dir("data"); }
    std::filesystem::path LogFile() const { return Root / "domain.log"; }

    // A company row with a default speed limit of its own allowing `allowed`; returns its CompanyId.
    int AddCompany(const std::string& code, const std::string& name, double allowed = 65,
                   const std::string& startTime = "07:30:00") {
        Db->Execute(
            "insert into vt_company (CompanyCode, CompanyName, Address1, Address2, Address3, Phone, "
            "DefaultJurisdiction, StartTime, Manager, EasternTimeZoneDelta) values "
            "(?, ?, '1 Main St', 'Suite 2', 'Springfield', '555-0100', 'CA 80:8', ?, 'Pat', -3)",
            {code, name, startTime});
        int id = static_cast<int>(std::get<std::int64_t>(Db->LastIdentity()));
        Db->Execute(
            "insert into vt_speedlimit (CompanyId, Description, Posted, Allowed, IsCustom, Color) "
            "values (?, 'Highway', 70, ?, 'F', 'clBlack')",
            {static_cast<std::int64_t>(id), allowed});
        auto limitId = std::get<std::int64_t>(Db->LastIdentity());
        Db->Execute("update vt_company set DefaultSpeedLimitId = ? where CompanyId = ?",
                    {limitId, static_cast<std::int64_t>(id)});
        return id;
    }

    // Inserts one row into `table`; returns the identity it was given.
    int AddRow(const std::string& table, const std::string& columns, const std::vector<ado::TValue>& values) {
        std::string marks;
        for (size_t i = 0; i < values.size(); ++i) marks += i ? ", ?" : "?";
        Db->Execute("insert into " + table + " (" + columns + ") values (" + marks + ")", values);
        return static_cast<int>(std::get<std::int64_t>(Db->LastIdentity()));
    }

    std::int64_t Scalar(const std::string& sql) {
        ado::TResultSet result = Db->Query(sql);
        return std::get<std::int64_t>(result.Rows.at(0).at(0));
    }

    // Collects the texts of the statements sent through a connection.
    static void Observe(ado::TADOConnection* connection, std::vector<std::string>& texts) {
        connection->SetStatementObserver([&texts](const ado::TStatementEvent& e) { texts.push_back(e.Text); });
    }

    // The lines the logging facade wrote, without line ends.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(LogFile()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path Root;
    std::string DatabaseFile;
    std::unique_ptr<ado::TADOConnection> Db;

private:
    std::optional<ScopedWindir> Windir;
};

// A subscriber with no rows of its own: every navigation and edit does nothing, and it is always at both ends.
class TInertObject : public TVtoCustomObject {
public:
    using TVtoCustomObject::TVtoCustomObject;

    bool Bof() override { return true; }
    void Cancel() override {}
    void Delete() override {}
    void Edit() override {}
    bool Eof() override { return true; }
    void First() override {}
    void Insert() override {}
    void Last() override {}
    void Next() override {}
    void Post() override {}
    void Prior() override {}
    int RecordCount() override { return 0; }
};

// A subscriber that notes every activation change with what the company held at that moment.
class TRecordingSubscriber : public TInertObject {
public:
    struct TNote {
        bool Active;
        int CompanyId;
        std::string CompanyName;
    };

    using TInertObject::TInertObject;

    void SetActive(bool Value) override {
        TInertObject::SetActive(Value);
        Notes.push_back({Value, GetCompany()->GetId(), GetCompany()->GetName()});
    }

    std::vector<TNote> Notes;
};
