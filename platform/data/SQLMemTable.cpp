/*
 * Empties the rows by EmptyDataSet when the table is open, and by ClearRecords otherwise.
 */
#include "platform/data/SQLMemTable.h"

namespace data {

void TSQLMemTable::EmptyTable() {
    if (GetActive()) {
        EmptyDataSet();
    } else {
        ClearRecords();
    }
}

}  // namespace data
