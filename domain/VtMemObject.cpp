/*
 * Drives the life cycle and cursor of every in-memory table object. Init builds the table from the
 * subclass hooks, and each move or lookup copies the row the cursor reaches into the subclass's
 * fields.
 */
#include "domain/VtMemObject.h"

void TVtMemObject::Init() {
    // Runs before the table exists, so the current values are empty until a move or lookup reads a
    // row.
    ClearCurrent();
    memTable = std::make_unique<data::TSQLMemTable>();
    memTable->Close();
    memTable->SetMasterSource(nullptr);
    memTable->GetFieldDefs().Clear();
    DefineFields(*memTable);
    memTable->GetIndexDefs().Clear();
    std::string fields;
    GetIndexFields(fields);
    memTable->GetIndexDefs().Add("Default", fields, 0);
    memTable->CreateTable();
    memTable->Open();
    // The index is made active before PopulateTable runs, so Find's FindKey searches on the key
    // that GetIndexFields named.
    memTable->SetIndexName("Default");
    PopulateTable();
}

void TVtMemObject::NotFound() { ClearCurrent(); }

bool TVtMemObject::Bof() const { return memTable->GetBof(); }

bool TVtMemObject::Eof() const { return memTable->GetEof(); }

void TVtMemObject::EmptyTable() { memTable->EmptyTable(); }

bool TVtMemObject::Find(const std::vector<data::Variant>& values) {
    const bool found = memTable->FindKey(values);
    if (found)
        ReadCurrent();
    else
        NotFound();
    return found;
}

void TVtMemObject::First() {
    memTable->First();
    ReadCurrent();
}

void TVtMemObject::Last() {
    memTable->Last();
    ReadCurrent();
}

void TVtMemObject::Next() {
    memTable->Next();
    ReadCurrent();
}

void TVtMemObject::Prior() {
    memTable->Prior();
    ReadCurrent();
}
