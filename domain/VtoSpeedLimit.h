#pragma once
// A company's speed limits (vt_speedlimit): each row pairs a posted limit with the speed the company
// allows at it, with a description, a display colour and IsCustom ("T" for the company's own limits).
//
//     auto limits = CreateVtoSpeedLimit(company);   // no rows yet
//     limits->FilterByCompany();
//     if (limits->LocateByAllowed(65)) use(limits->GetSpeedLimitId());
//     limits->Add("Town", 30, 25, "T");             // pending until the batch is written
//     limits->Release();                            // writes it; then free the object
#include <memory>
#include <string>

#include "domain/VtoCompanyTable.h"
#include "domain/VtoObjectBase.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"

class TVtoSpeedLimit : public TVtoObject {
public:
    using TVtoObject::TVtoObject;

    void BindFields() override;
    void CreateFields() override;
    void FreeFields() override;
    // These rows have no driver id: always raises.
    int GetId() override;

    virtual void FilterByNotIsCustom() = 0;
    virtual void FilterByCompany() = 0;

    // Inserts a row with the colour "clBlack" and posts it; fails as the post fails.
    void Add(const std::string& aDescription, double aAllowed, double aPosted, const std::string& aIsCustom);
    bool LocateById(int id);
    // Exact match of the allowed speed.
    bool LocateByAllowed(double aAllowed);
    bool LocateByAllowedIsCustom(double aAllowed, const std::string& aIsCustom);
    std::string GetCompanyName() const;

    // Properties of the current row; setters put the dataset into edit state first.
    double GetAllowed() const;
    void SetAllowed(double value);
    double GetPosted() const;
    void SetPosted(double value);
    std::string GetDescription() const;
    void SetDescription(const std::string& value);
    std::string GetIsCustom() const;
    void SetIsCustom(const std::string& value);
    // "clBlack" when none is stored.
    std::string GetColor() const;
    void SetColor(const std::string& value);
    int GetSpeedLimitId() const;

protected:
    std::unique_ptr<data::TFloatField> FFieldAllowed;
    std::unique_ptr<data::TFloatField> FFieldPosted;
    std::unique_ptr<data::TStringField> FFieldDescription;
    std::unique_ptr<data::TIntegerField> FFieldSpeedLimitId;
    std::unique_ptr<data::TStringField> FFieldIsCustom;
    std::unique_ptr<data::TStringField> FFieldColor;
};

class TVtoAdoSpeedLimit : public TVtoCompanyTableAdo<TVtoSpeedLimit> {
public:
    // Build with MakeVtoObject; the lock type is stored before the dataset is made.
    explicit TVtoAdoSpeedLimit(TVtoCompany* aCompany, ado::TADOLockType lockType = ado::ltBatchOptimistic);

    std::unique_ptr<data::TDataSet> CreateDataSet() override;
    // The company's rows whose IsCustom is not "T" (NULL ones are left out as well).
    void FilterByNotIsCustom() override;
    void FilterByCompany() override;

    // Copies the template rows of the company's unit ("MPH" or "KPH") from vt_initialspeedlimits into
    // the company's speed limits; a database without the template table gets nothing and no error.
    // Nothing guards against rows that are already there.
    static void PopulateInitialSpeedLimits(TVtoCompany* company, bool isMilesPerHour);

private:
    // Before every post: IsCustom must be exactly "T" or "F" (else the edit is cancelled and the post
    // fails); an empty colour becomes "clBlack".
    void ValidateSpeedLimit();
};

// A TVtoAdoSpeedLimit with batch writing, unfiltered; the caller owns it.
std::unique_ptr<TVtoSpeedLimit> CreateVtoSpeedLimit(TVtoCompany* aCompany);
