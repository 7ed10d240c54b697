#pragma once
// The sandbox installation with two companies, ACME active on a company object, and the statements
// that object's connection sends. Reference-table objects built in a test body are gone before the
// company object is.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/domain/DomainFixture.h"

class RefTableFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        AcmeId = AddCompany("ACME", "Acme Freight", 65);
        BetaId = AddCompany("BETA", "Beta Haulage", 55);
        Company = CreateVtoCompany();
        Company->SetCompanyCode("ACME");
        Observe(Company->GetAdoConnection(), Sent);
    }

    void TearDown() override {
        Company.reset();
        DomainFixture::TearDown();
    }

    // The rows of a query, each as its values joined by "|" (NULL for a null, numbers as %g).
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> rows;
        for (const auto& row : Db->Query(sql).Rows) {
            std::string text;
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) text += "|";
                if (ado::IsNull(row[i]))
                    text += "NULL";
                else if (auto* n = std::get_if<std::int64_t>(&row[i]))
                    text += std::to_string(*n);
                else if (auto* d = std::get_if<double>(&row[i])) {
                    char buffer[32];
                    std::snprintf(buffer, sizeof buffer, "%g", *d);
                    text += buffer;
                } else
                    text += std::get<std::string>(row[i]);
            }
            rows.push_back(text);
        }
        return rows;
    }

    std::string Id(int id) const { return std::to_string(id); }

    int AcmeId = 0;
    int BetaId = 0;
    std::unique_ptr<TVtoCompany> Company;
    std::vector<std::string> Sent;
};
