#pragma once
// TClientDataSet: a dataset whose rows live only in memory. Define the fields with GetFieldDefs()
// (or persistent field objects), then CreateDataSet() makes the storage and opens it; Close and
// Open keep the rows. Indexes: AddIndex or GetIndexDefs().Add, then SetIndexName.
#include "platform/data/DB.h"

namespace data {

class TClientDataSet : public TDataSet {
public:
    // Makes the (empty) storage from the field definitions, or from the persistent fields when
    // there are no definitions, and opens the dataset.
    void CreateDataSet();
    // Removes every row (pending edits are cancelled).
    void EmptyDataSet();
    void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options = 0);
    // Kept for the callers that clear it; this dataset has no master-detail link.
    void SetMasterSource(TDataSource* source) { FMasterSource = source; }
    TDataSource* GetMasterSource() const { return FMasterSource; }

protected:
    // Makes the empty storage without opening.
    void CreateStorage();
    void InternalOpen() override;

private:
    bool FCreated = false;
    TDataSource* FMasterSource = nullptr;
};

}  // namespace data
