#pragma once
// TSQLMemTable: a keyed in-memory table. Usage:
//
//     data::TSQLMemTable table;
//     table.GetFieldDefs().Add("TerminalCode", data::ftInteger, 0, false);
//     table.GetFieldDefs().Add("TerminalName", data::ftString, 40, false);
//     table.GetIndexDefs().Add("Default", "TerminalCode", 0);
//     table.CreateTable();
//     table.Open();
//     table.SetIndexName("Default");
//     ... Insert / FieldByName(..).SetAsInteger(..) / Post ...
//     if (table.FindKey({7})) name = table.FieldByName("TerminalName").GetAsString();
#include "platform/data/DBClient.h"

namespace data {

class TSQLMemTable : public TClientDataSet {
public:
    // Makes the empty table from the field definitions; Open then opens it.
    void CreateTable() { CreateStorage(); }
    // Deletes every row.
    void EmptyTable();
};

}  // namespace data
