// The press history of a database file: a table in the engine's own
// namespace (never in the catalog, so never listed as a table).
#pragma once

#include <vector>

#include "ff/engine/service.h"
#include "ff/sqlite/store.h"

namespace ff {

// Appends in the caller's transaction; creates the table on first use.
void AppendHistoryTo(Store& store, const HistoryEntry& entry);
// Oldest first; none when the file has no history yet.
std::vector<HistoryEntry> ReadHistoryOf(Store& store);

}  // namespace ff
