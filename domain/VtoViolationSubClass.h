#pragma once
// A company's violation sub-classes (vt_violation_sub_class): the sub-classes of each violation class
// with their severity level (1 to 5) and points (0 to 99). There is no factory: build the Ado class,
// which holds all of the company's sub-classes from the start.
//
//     auto subClasses = MakeVtoObject<TVtoAdoViolationSubClass>(company);   // filtered on the company
//     subClasses->LocateByClassSubClass("07", "B");
//     subClasses->SetPoints(150);   // stored as 99 when posted
//     subClasses->Post();
#include <memory>
#include <string>

#include "domain/VtoCompanyTable.h"
#include "domain/VtoObjectBase.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DB.h"

class TVtoViolationSubClass : public TVtoObject {
public:
    using TVtoObject::TVtoObject;

    void BindFields() override;
    void CreateFields() override;
    void FreeFields() override;
    // These rows have no driver id: always raises.
    int GetId() override;

    virtual void FilterByClass(const std::string& aViolationClass) = 0;
    virtual void FilterByCompany() = 0;

    bool LocateByClassSubClass(const std::string& aCode, const std::string& aSubClassCode);
    std::string GetCompanyName() const;

    // While false, Insert raises EAbort and the dataset stays in browse state. True from construction.
    bool GetAllowInsert() const { return FAllowInsert; }
    void SetAllowInsert(bool value) { FAllowInsert = value; }

    // Properties of the current row; setters put the dataset into edit state first.
    std::string GetViolationClassCode() const;
    void SetViolationClassCode(const std::string& value);
    std::string GetSubClassCode() const;
    void SetSubClassCode(const std::string& value);
    std::string GetComment() const;
    void SetComment(const std::string& value);
    int GetSeverityLevel() const;
    void SetSeverityLevel(int value);
    int GetPoints() const;
    void SetPoints(int value);

protected:
    bool FAllowInsert = true;
    std::unique_ptr<data::TStringField> FFieldViolationClassCode;
    std::unique_ptr<data::TStringField> FFieldSubClassCode;
    std::unique_ptr<data::TStringField> FFieldComment;
    std::unique_ptr<data::TIntegerField> FFieldSeverityLevel;
    std::unique_ptr<data::TIntegerField> FFieldPoints;
};

class TVtoAdoViolationSubClass : public TVtoCompanyTableAdo<TVtoViolationSubClass> {
public:
    // Build with MakeVtoObject: its Init ends with FilterByCompany.
    explicit TVtoAdoViolationSubClass(TVtoCompany* aCompany, ado::TADOLockType lockType = ado::ltBatchOptimistic);
    std::unique_ptr<data::TDataSet> CreateDataSet() override;
    void FilterByClass(const std::string& aViolationClass) override;
    void FilterByCompany() override;

    // Copies vt_initial_violation_sub_class into the company's sub-classes when that table exists. The
    // copied rows do not pass through the dataset, so their levels and points are not brought into range.
    static void PopulateInitialViolationSubClasses(TVtoCompany* company);

protected:
    // Ends with FilterByCompany.
    void InitObject() override;

private:
    // Before an insert: EAbort unless inserts are allowed.
    void AbortUnlessInsertAllowed();
    // Before every post: SeverityLevel into 1..5, Points into 0..99.
    void ClampSeverityAndPoints();
};
