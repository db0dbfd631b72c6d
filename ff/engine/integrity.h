// The storage's integrity check before a press changes a file.
#pragma once

#include <string>

#include "ff/engine/service.h"
#include "ff/engine/store.h"

namespace ff {

// Empty when the file passes, else the first problem found. At both depths:
// the file's size against the page count and page size its header records
// (a file cut short or grown), then the structure of every page (SQLite's
// quick check, or its full integrity check at IntegrityDepth::Full, which
// also looks up every index entry's row). The press depth then counts each
// index's entries against its table's rows. A page that cannot be read is
// a finding, not an error. The caller holds the store's lock.
std::string CheckStoreIntegrity(Store& store, IntegrityDepth depth);

// The file's size against its header alone, without a connection (a file
// cut by a page or more cannot be opened at all); empty when they agree or
// the file cannot be read. Only where no connection of this process has the
// file open: the descriptor it closes drops the process's locks on the file.
std::string FileSizeFinding(const std::string& path);

}  // namespace ff
