#pragma once
// The domain sandbox on the demo database (ACME: regions North and South, terminals Chicago, Milwaukee
// and Memphis, six drivers of whom two are terminated; BETA: two drivers), with the company ACME open.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DomainFixture.h"
#include "domain/VtoDriver.h"

class DriverFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        Db.reset();
        std::filesystem::remove(DatabaseFile);
        CreateVantrellDatabase(DatabaseFile, true);
        Db = std::make_unique<ado::TADOConnection>(VantrellConnectionString(DatabaseFile));
        Company = CreateVtoCompany();
        Company->SetCompanyCode("ACME");
    }

    void TearDown() override {
        Drivers.reset();
        Company.reset();
        DomainFixture::TearDown();
    }

    // The driver object of the open company; the statements it sends from now on go to Sent.
    TVtoDriver& MakeDrivers() {
        Drivers = CreateVtoDriver(Company.get());
        Observe(Company->GetAdoConnection(), Sent);
        return *Drivers;
    }

    // Walks the view from First to Eof and lists what `read` gives for each driver.
    template <typename Read>
    std::vector<std::string> Walk(Read read) {
        std::vector<std::string> seen;
        for (Drivers->First(); !Drivers->Eof(); Drivers->Next()) seen.push_back(read(*Drivers));
        return seen;
    }

    std::vector<std::string> WalkNames() {
        return Walk([](TVtoDriver& d) { return d.GetFullName(); });
    }

    // The first column of the first row as text; "<null>" for NULL, "<no row>" when there is none.
    std::string Text(const std::string& sql) {
        ado::TResultSet result = Db->Query(sql);
        if (result.Rows.empty()) return "<no row>";
        const ado::TValue& value = result.Rows.at(0).at(0);
        if (ado::IsNull(value)) return "<null>";
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        return std::to_string(std::get<std::int64_t>(value));
    }

    std::unique_ptr<TVtoCompany> Company;
    std::unique_ptr<TVtoDriver> Drivers;
    std::vector<std::string> Sent;
};
