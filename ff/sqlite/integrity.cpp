#include "ff/sqlite/integrity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "ff/engine/table_layout.h"
#include "ff/sqlite/guarded.h"
#include "ff/sqlite/walking_cache.h"

namespace ff {
namespace {

constexpr char kHeaderMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
constexpr std::size_t kHeaderSize = 100;

std::uint32_t BigEndian(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

namespace {

// The size against the header's page count and page size.
std::string SizeAgainstHeader(const unsigned char* header, bool whole, std::uint64_t size) {
  if (!whole || std::memcmp(header, kHeaderMagic, sizeof kHeaderMagic) != 0)
    return "the file's first " + std::to_string(kHeaderSize) +
           " bytes are not a database header (file size " + std::to_string(size) + " bytes)";
  const std::uint32_t pageSize = BigEndian(header + 16, 2) == 1 ? 65536 : BigEndian(header + 16, 2);
  const std::uint32_t pages = BigEndian(header + 28, 4);
  // The header's page count holds only while its change counter matches the
  // counter it was written at.
  const bool countValid = pages != 0 && BigEndian(header + 24, 4) == BigEndian(header + 92, 4);
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
    return "the header records a page size of " + std::to_string(pageSize) + " bytes";
  if (countValid && size != std::uint64_t{pages} * pageSize)
    return "the file holds " + std::to_string(size) + " bytes, but its header records " +
           std::to_string(pages) + " pages of " + std::to_string(pageSize) + " bytes (" +
           std::to_string(std::uint64_t{pages} * pageSize) + " bytes): the file was " +
           (size < std::uint64_t{pages} * pageSize ? "cut short" : "extended");
  if (!countValid && size % pageSize != 0)
    return "the file holds " + std::to_string(size) + " bytes, not a whole number of pages of " +
           std::to_string(pageSize) + " bytes";
  return {};
}

// The connection's own handle of the file. Reading through it, never a
// descriptor of our own: closing one would drop every lock this process
// holds on the file, and another process could then take the file for its
// own alone.
sqlite3_file* FileOf(SQLite::Database& db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
    return nullptr;
  return file && file->pMethods ? file : nullptr;
}

// True when the write-ahead log holds no page the file lacks: no log, an
// empty one, or one whose shared-memory index records every frame as copied
// back (mxFrame of its header equals nBackfill of its checkpoint record).
bool LogCopiedBack(const std::string& path, sqlite3_file* file) {
  std::error_code ec;
  const auto logSize = std::filesystem::file_size(path + "-wal", ec);
  if (ec || logSize == 0) return true;
  if (file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) return false;
  void volatile* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region)
    return false;
  const auto* index = static_cast<const volatile unsigned char*>(region);
  std::uint32_t frames = 0, copied = 0;
  std::memcpy(&frames, const_cast<const unsigned char*>(index) + 16, sizeof frames);
  std::memcpy(&copied, const_cast<const unsigned char*>(index) + 96, sizeof copied);
  return frames == copied;
}

// The file's size, while every committed page is in the file; a log that
// keeps pages back leaves the size unchecked.
std::string SizeFinding(Store& store) {
  if (store.IsPrivate()) return {};
  sqlite3_file* file = FileOf(store.db());
  if (!file || !LogCopiedBack(store.path(), file)) return {};
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return {};
  unsigned char header[kHeaderSize] = {};
  const int read = file->pMethods->xRead(file, header, sizeof header, 0);
  return SizeAgainstHeader(header, read == SQLITE_OK, static_cast<std::uint64_t>(size));
}

}  // namespace

// Only where no connection of this process has the file open: closing the
// descriptor drops this process's locks on it.
std::string FileSizeFinding(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  unsigned char header[kHeaderSize] = {};
  struct stat info = {};
  const ssize_t got = ::pread(fd, header, sizeof header, 0);
  const bool stated = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!stated) return {};
  return SizeAgainstHeader(header, got == static_cast<ssize_t>(kHeaderSize),
                           static_cast<std::uint64_t>(info.st_size));
}

namespace {

// SQLite's own check, the first problem it reports, on one line.
std::string StructureFinding(Store& store, IntegrityDepth depth) {
  SQLite::Statement check(store.db(), depth == IntegrityDepth::Full ? "PRAGMA integrity_check(1)"
                                                                     : "PRAGMA quick_check(1)");
  std::string first = check.executeStep() ? check.getColumn(0).getString() : "ok";
  if (first == "ok") return {};
  constexpr std::string_view kDatabaseLine = "*** in database main ***\n";
  if (first.starts_with(kDatabaseLine)) first.erase(0, kDatabaseLine.size());
  for (std::size_t at; (at = first.find('\n')) != std::string::npos;) first.replace(at, 1, "; ");
  return first;
}

struct Index {
  std::string name, table;
};

// The plain indexes (no partial one), by table.
std::vector<Index> PlainIndexes(SQLite::Database& db) {
  std::vector<Index> indexes;
  SQLite::Statement list(db,
                         "SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index' AND "
                         "sql IS NOT NULL AND sql NOT LIKE '% WHERE %' ORDER BY tbl_name, name");
  while (list.executeStep())
    indexes.push_back({list.getColumn(0).getString(), list.getColumn(1).getString()});
  return indexes;
}

// Every index's entries counted against its table's rows. Counting walks
// each tree's pages without decoding its rows: a fraction of the cost of
// matching every entry with its row, which the full check does.
std::string CountFinding(Store& store) {
  SQLite::Database& db = store.db();
  std::string counted;
  std::int64_t rows = 0;
  for (const Index& index : PlainIndexes(db)) {
    if (index.table != counted) {
      rows = db.execAndGet("SELECT count(*) FROM " + Quote(index.table) + " NOT INDEXED").getInt64();
      counted = index.table;
    }
    const std::int64_t entries =
        db.execAndGet("SELECT count(*) FROM " + Quote(index.table) + " INDEXED BY " +
                      Quote(index.name))
            .getInt64();
    if (entries != rows)
      return "index " + index.name + " of table " + index.table + " holds " +
             std::to_string(entries) + " entries for " + std::to_string(rows) + " rows";
  }
  return {};
}

bool IsDamage(const SQLite::Exception& e) {
  const int code = e.getErrorCode() & 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The pages, then at the press depth the counts: all but the size. The full
// check looks every index entry's row up, which a small cache would slow.
std::string PageFinding(Store& store, IntegrityDepth depth) {
  std::optional<WalkingCache> walking;
  if (depth != IntegrityDepth::Full) walking.emplace(store.db());
  if (std::string finding = StructureFinding(store, depth); !finding.empty()) return finding;
  if (depth == IntegrityDepth::Press) return CountFinding(store);
  return {};
}

// `check`'s finding; damage SQLite reports while reading is a finding too.
template <typename Check>
std::string FindingOf(Check&& check) {
  try {
    return check();
  } catch (const SQLite::Exception& e) {
    if (IsDamage(e)) return e.what();
    throw;
  }
}

Status StatusOf(const std::string& finding) {
  return finding.empty() ? Status{kOk} : Status{kErrDamaged, finding};
}

}  // namespace

[[gnu::weak]] bool PressCheckSwitchedOff() { return false; }

std::string CheckStoreIntegrity(Store& store, IntegrityDepth depth) {
  if (depth == IntegrityDepth::Press && PressCheckSwitchedOff()) return {};
  return FindingOf([&] {
    if (std::string finding = SizeFinding(store); !finding.empty()) return finding;
    return PageFinding(store, depth);
  });
}

PressCheck::PressCheck(Store& store) : store_(store) {
  if (PressCheckSwitchedOff()) return;
  result_ = Guarded([&] { return StatusOf(FindingOf([&] { return SizeFinding(store); })); });
}

PressCheck::~PressCheck() {
  if (thread_.joinable()) thread_.join();
}

void PressCheck::Start(std::function<bool()> stopped) {
  if (PressCheckSwitchedOff() || Found() || store_.IsPrivate()) return;
  stopped_ = std::move(stopped);
  // The connection a finished unit of work left, else a new one; the next
  // unit of work takes it over once the check is done.
  connection_ = store_.TakeSpare();
  if (!connection_)
    if (Status failed = Store::Open(store_.path(), ServeClaim::None, &connection_); !failed.ok()) {
      result_ = failed;
      return;
    }
  // Asked every few thousand instructions of the check's statements.
  if (stopped_)
    sqlite3_progress_handler(
        connection_->db().getHandle(), 10000,
        [](void* stopped) { return (*static_cast<std::function<bool()>*>(stopped))() ? 1 : 0; },
        &stopped_);
  thread_ = std::thread([this] {
    result_ = Guarded([&] {
      return StatusOf(FindingOf([&] { return PageFinding(*connection_, IntegrityDepth::Press); }));
    });
  });
}

Status PressCheck::Result() {
  if (thread_.joinable()) thread_.join();
  if (connection_) {
    sqlite3_progress_handler(connection_->db().getHandle(), 0, nullptr, nullptr);
    store_.KeepSpare(std::move(connection_));
  }
  return result_;
}

}  // namespace ff
