// The storage's integrity check before a press changes a file.
#pragma once

#include <string>

#include "ff/engine/store.h"

namespace ff {

// The structure of every page (SQLite's quick check), then every index
// against its table: an index holding more or fewer entries than its table
// has rows is damaged. A full integrity check also matches each entry to
// its row, at ten times the cost on a large file; an index that lost or
// gained rows shows here as well. Empty when the file passes, else the
// first problem found. The caller holds the store's lock.
std::string CheckStoreIntegrity(Store& store);

}  // namespace ff
