// The backups of a database in their folder: naming and pruning, the same
// for every storage.
#pragma once

#include <string>
#include <string_view>

#include "ff/dictionary/status.h"

namespace ff {

// Backups of a database file; a PostgreSQL database's are pg_dump archives.
inline constexpr std::string_view kFileBackupExtension = ".zdb";
inline constexpr std::string_view kDumpBackupExtension = ".pgdump";

// A new backup's path in `dir` (made when missing) for the database named
// `name`: <name>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>]<extension>, with <n>
// counting from 2 when the name is taken. kErrBadRequest for a release that
// is empty or holds a path separator or a NUL; kErrIo (or kErrDiskFull)
// naming `dir` and the system's reason when it cannot be made.
Status NewBackupPath(const std::string& dir, const std::string& name, const std::string& release,
                     std::string_view extension, std::string* path);

// Removes all but the `keep` newest backups of the database named
// `databasePath` (its file name counts) in `dir`: the files named
// <name>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>]<extension>.
void PruneBackupsOf(const std::string& databasePath, const std::string& dir, int keep,
                    std::string_view extension = kFileBackupExtension);

// The backup folder of a database: `configured`, or "backups" beside it.
std::string BackupDirOf(const std::string& databasePath, const std::string& configured);

}  // namespace ff
