// The backups of a database in their folder: naming and pruning, the same
// for every storage.
#pragma once

#include <string>
#include <string_view>

namespace ff {

// Backups of a database file; a PostgreSQL database's are pg_dump archives.
inline constexpr std::string_view kFileBackupExtension = ".zdb";
inline constexpr std::string_view kDumpBackupExtension = ".pgdump";

// Removes all but the `keep` newest backups of the database named
// `databasePath` (its file name counts) in `dir`: the files named
// <name>-<release>-<YYYYMMDDTHHMMSSZ>[-<n>]<extension>.
void PruneBackupsOf(const std::string& databasePath, const std::string& dir, int keep,
                    std::string_view extension = kFileBackupExtension);

// The backup folder of a database: `configured`, or "backups" beside it.
std::string BackupDirOf(const std::string& databasePath, const std::string& configured);

}  // namespace ff
