// Copies of a database: the private snapshot a rehearsal runs on, and the
// backups a press takes before its first change.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ff/dictionary/status.h"
#include "ff/engine/backup_files.h"
#include "ff/sqlite/store.h"

namespace ff {

// A copy of `source` in a temporary file that is removed as soon as it is
// made (it lives while its connection does, and no one else can open it).
// The caller holds the source's lock.
Status SnapshotStore(Store& source, std::shared_ptr<Store>* snapshot);

// Copies `source` to `dir`/<file name>-<release>-<UTC time>.zdb, written
// under a temporary name and renamed when whole; *file is the path.
// kErrDiskFull or kErrIo leave nothing behind. `vouch`, when given, runs
// once the copy is whole and durable, before it takes its name; a failure
// it returns is the result, and leaves nothing behind either. `stopped`,
// when given, is asked between the copy's steps and last before the copy
// takes its name: true ends the backup there with kErrStopping, nothing
// left behind. The caller holds the lock.
Status BackupStore(Store& source, const std::string& dir, const std::string& release,
                   std::string* file, const std::function<Status()>& vouch = {},
                   const std::function<bool()>& stopped = {});

}  // namespace ff
