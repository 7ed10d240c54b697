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
    // Adds a row in one step, one value per field definition in order (missing ones NULL), each
    // value other than NULL coerced by its field as a field assignment would; a NULL is left as a
    // field not assigned in a new row. Cheaper than Append, assignments and Post for
    // filling a table: no edit state and no insert or post events; the row takes its place in the
    // current order and filter, calculated fields are computed, and the cursor stays where it is (on
    // no row while the dataset was empty: call First). A pending edit is posted first, as by Append.
    void AddRecord(std::vector<Variant> values);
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
