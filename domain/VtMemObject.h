#pragma once
// A keyed in-memory table whose current row is copied into plain fields after every move or lookup.
// A subclass names the columns and the key of the index "Default", fills the table, and says what the
// current values are when no row is current; its constructor ends with Init(), which builds and fills
// the table through those hooks.
#include <memory>
#include <string>
#include <vector>

#include "platform/data/SQLMemTable.h"
#include "platform/data/Variant.h"

class TVtMemObject {
public:
    TVtMemObject() = default;
    virtual ~TVtMemObject() = default;
    TVtMemObject(const TVtMemObject&) = delete;
    TVtMemObject& operator=(const TVtMemObject&) = delete;

    bool Bof() const;
    bool Eof() const;
    // Deletes every row; the current values stay as they are.
    void EmptyTable();
    // Exact lookup on the key of the active index: ReadCurrent when found, NotFound when not.
    bool Find(const std::vector<data::Variant>& values);
    // The moves always read the row the cursor stands on afterwards (empty values when there is none).
    void First();
    void Last();
    void Next();
    void Prior();

    // Appends the rows of the table's source; public so that a caller may refill an emptied table.
    virtual void PopulateTable() = 0;

protected:
    virtual void ClearCurrent() = 0;
    virtual void DefineFields(data::TSQLMemTable& table) = 0;
    // The key of the index "Default", names separated by semicolons.
    virtual void GetIndexFields(std::string& fields) = 0;
    virtual void ReadCurrent() = 0;
    virtual void NotFound();

    // Builds the table through the hooks and fills it. Called once, at the end of the most derived
    // constructor, so that the hooks are that class's.
    void Init();

    std::unique_ptr<data::TSQLMemTable> memTable;
};
