// A dataset over a small key-value store, written through the subclass hooks the way the
// database datasets use them: immediate writes, or batch writes with UpdateBatch.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/data/DB.h"

using namespace data;

namespace {

// Dataset over an in-memory map, built on the subclass hooks: open loads the map, and post and
// delete either write at once or, with batch set, leave rows pending for UpdateBatch. Every write
// is logged as text in writes.
class TStoreDataSet : public TDataSet {
public:
    // Stored rows by id; std::map keeps them in id order, which is the order InternalOpen loads
    // them.
    std::map<int, std::string> store;
    // Log of applied writes, e.g. "update 1: Name (was one)", "insert 100", "delete 2".
    std::vector<std::string> writes;
    bool batch = false;
    // Makes only the next InternalPost throw; the flag is cleared as it fires.
    bool failNextWrite = false;
    // Id given to the next inserted row; the first insert gets 100.
    int nextId = 100;

    // Requires browse mode. Writes every inserted or modified row in row order and marks it
    // applied, then erases each deleted row and forgets it, so all updates and inserts are logged
    // before any delete.
    void UpdateBatch() {
        CheckBrowseMode();
        for (const auto& record : GetRecords()) {
            if (record->Status == usUnmodified) continue;
            Write(*record, record->Status == usInserted);
            RecordApplied(*record);
        }
        // Pointers are gathered first so that ForgetDeletedRecord does not run while
        // GetDeletedRecords is being iterated.
        std::vector<TRecordBuffer*> deleted;
        for (const auto& record : GetDeletedRecords()) deleted.push_back(record.get());
        for (TRecordBuffer* record : deleted) {
            Erase(*record);
            ForgetDeletedRecord(*record);
        }
    }
    // Counts deleted rows plus rows whose status is not usUnmodified. In BatchWrites that is one
    // update, one insert and one delete, 3; a row inserted and deleted before any write is not
    // counted.
    int Pending() const {
        int n = static_cast<int>(GetDeletedRecords().size());
        for (const auto& record : GetRecords()) n += record->Status != usUnmodified;
        return n;
    }

protected:
    // Redefines the columns and reloads every stored row, so Refresh shows changes made to store
    // directly.
    void InternalOpen() override {
        GetFieldDefs().Clear();
        GetFieldDefs().Add("Id", ftAutoInc);
        GetFieldDefs().Add("Name", ftString, 10);
        ClearRecords();
        for (const auto& [id, name] : store) AddLoadedRecord({Variant(id), Variant(name)});
    }
    void InternalPost(TRecordBuffer& record, bool inserting) override {
        // Thrown before any write; ImmediateWrites shows the dataset then stays in dsEdit with the
        // store unchanged.
        if (failNextWrite) {
            failNextWrite = false;
            throw EDatabaseError("write refused");
        }
        // In batch mode the row keeps its pending status until UpdateBatch.
        if (batch) return;
        Write(record, inserting);
        record.MarkApplied();
    }
    // Returning true, as in batch mode, keeps the row among the deleted records for UpdateBatch;
    // after an immediate erase it returns false and nothing is left pending.
    bool InternalDelete(TRecordBuffer& record) override {
        if (batch) return true;
        Erase(record);
        return false;
    }
    void InternalRefresh() override { InternalOpen(); }

private:
    // An insert takes the next id and writes it back into column 0, so the row shows the identity
    // after Post. An update is keyed by the original Id and logs which columns changed.
    void Write(TRecordBuffer& record, bool inserting) {
        if (inserting) {
            const int id = nextId++;
            SetRecordValue(record, 0, id);  // the identity comes back into the row
            store[id] = record.Values[1].ToString();
            writes.push_back("insert " + std::to_string(id));
            return;
        }
        // Uses the original Id, so an edit that changes Id still updates the row under its stored
        // key.
        const auto key = static_cast<int>(record.OriginalValue(0).ToInteger());
        std::string text = "update " + std::to_string(key) + ":";
        if (record.IsChanged(0)) text += " Id";
        if (record.IsChanged(1)) text += " Name (was " + record.OriginalValue(1).ToString() + ")";
        store[key] = record.Values[1].ToString();
        writes.push_back(text);
    }
    void Erase(TRecordBuffer& record) {
        const auto key = static_cast<int>(record.OriginalValue(0).ToInteger());
        store.erase(key);
        writes.push_back("delete " + std::to_string(key));
    }
};

}  // namespace

TEST(DataSetSubclass, ImmediateWrites) {
    TStoreDataSet ds;
    ds.store = {{1, "one"}, {2, "two"}};
    ds.Open();
    EXPECT_EQ(ds.GetRecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("name").GetAsString(), "one");

    ds.Edit();
    ds.FieldByName("Name").SetAsString("uno");
    ds.Post();
    ds.Append();
    ds.FieldByName("Name").SetAsString("three");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Id").GetAsInteger(), 100);  // identity read back
    ds.First();
    ds.Next();
    // First and Next put the cursor on id 2, "two", which is the row deleted.
    ds.Delete();
    EXPECT_EQ(ds.writes, (std::vector<std::string>{"update 1: Name (was one)", "insert 100", "delete 2"}));
    EXPECT_EQ(ds.store, (std::map<int, std::string>{{1, "uno"}, {100, "three"}}));
    EXPECT_EQ(ds.Pending(), 0);

    // a refused write keeps the edit open and the stored row as it was
    ds.First();
    ds.Edit();
    ds.FieldByName("Name").SetAsString("eins");
    ds.failNextWrite = true;
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.GetState(), dsEdit);
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("Name").GetAsString(), "uno");
    EXPECT_EQ(ds.store[1], "uno");

    // a refresh shows what changed in the store
    ds.store[1] = "fresh";
    // Re-runs InternalOpen, so the edited store value appears.
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("Name").GetAsString(), "fresh");
}

TEST(DataSetSubclass, BatchWrites) {
    TStoreDataSet ds;
    ds.batch = true;
    ds.store = {{1, "one"}, {2, "two"}, {3, "three"}};
    ds.Open();
    ds.Edit();
    ds.FieldByName("Name").SetAsString("a");
    ds.Post();
    EXPECT_EQ(ds.GetUpdateStatus(), usModified);
    ds.Edit();  // a second edit keeps the original values
    ds.FieldByName("Name").SetAsString("b");
    ds.Post();
    ds.Next();
    ds.Delete();
    EXPECT_EQ(ds.GetRecordCount(), 2);  // gone from the view, pending in the store
    ds.Append();
    ds.FieldByName("Name").SetAsString("new");
    ds.Post();
    ds.Append();
    ds.FieldByName("Name").SetAsString("gone");
    ds.Post();
    ds.Delete();  // never written: nothing to delete later
    EXPECT_EQ(ds.Pending(), 3);
    EXPECT_TRUE(ds.writes.empty());

    // The two edits of row 1 produce a single update that still names the original "one", and the
    // inserted row takes id 100.
    ds.UpdateBatch();
    EXPECT_EQ(ds.writes, (std::vector<std::string>{"update 1: Name (was one)", "insert 100", "delete 2"}));
    EXPECT_EQ(ds.store, (std::map<int, std::string>{{1, "b"}, {3, "three"}, {100, "new"}}));
    EXPECT_EQ(ds.Pending(), 0);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("Id").GetAsInteger(), 100);
}
