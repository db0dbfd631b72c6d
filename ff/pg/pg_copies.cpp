// Integrity check, the private copy of a rehearsal, and backups.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ff/dictionary/result.h"
#include "ff/engine/backup_files.h"
#include "ff/engine/storage_paths.h"
#include "ff/pg/libpq.h"
#include "ff/pg/pg_layout.h"
#include "ff/pg/pg_store.h"

namespace fs = std::filesystem;

namespace ff::pg {
namespace {

Param Text(std::string text) { return Param{std::move(text), false}; }

// The libpq settings of `uri` as the environment of a child program (so a
// password never shows on its command line).
std::vector<std::string> EnvironmentOf(const std::string& uri) {
  std::vector<std::string> env;
  char* error = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(uri.c_str(), &error);
  if (error) Pq().PQfreemem(error);
  if (!options) return env;
  // The array ends at an entry with a null keyword. Options without an environment variable or
  // without a value are left out; a dbname of shop becomes PGDATABASE=shop.
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (o->val && o->envvar && *o->val) env.push_back(std::string(o->envvar) + "=" + o->val);
  Pq().PQconninfoFree(options);
  return env;
}

// The answer is empty both when the URI does not parse and when it does not give the option; the
// parse fills in no defaults.
std::string Setting(const std::string& uri, const char* keyword) {
  std::string value;
  char* error = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(uri.c_str(), &error);
  if (error) Pq().PQfreemem(error);
  if (!options) return value;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::string_view(o->keyword) == keyword && o->val) value = o->val;
  Pq().PQconninfoFree(options);
  return value;
}

// Runs pg_dump; its exit status, and what it said in *said.
int RunDump(const std::string& uri, const std::vector<std::string>& args, std::string* said) {
  const fs::path log = fs::temp_directory_path() / ("zelvan-pgdump-" + std::to_string(getpid()) +
                                                    "-" + std::to_string(std::time(nullptr)));
  // Everything the child needs is made before the fork: a threaded parent's
  // child may only call async-signal-safe functions until it execs.
  std::vector<std::string> env;
  // The process's own PG variables are left out, so that a PGHOST set there cannot stand in for
  // one the URI does not name.
  for (char** entry = environ; *entry; ++entry)
    if (!std::string_view(*entry).starts_with("PG")) env.emplace_back(*entry);
  for (std::string& entry : EnvironmentOf(uri)) env.push_back(std::move(entry));
  std::vector<char*> envp;
  // These pointers lead into the strings of `env`, which must not grow or change from here until
  // the exec; `argv` depends on `words` in the same way.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{"pg_dump"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Close-on-exec applies to this descriptor alone: the copies dup2 makes as 1 and 2 stay open in
  // pg_dump. If the open fails, the dump still runs and writes to the output it inherits.
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t child = fork();
  if (child < 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  if (child == 0) {
    if (fd >= 0) {
      dup2(fd, 2);
      dup2(fd, 1);
    }
    execvpe("pg_dump", argv.data(), envp.data());
    // Reached only when pg_dump could not be started. _exit skips the exit handlers and buffered
    // output inherited from the parent, and RunDump returns the 127.
    _exit(127);
  }
  if (fd >= 0) ::close(fd);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  *said = text.str();
  std::error_code ec;
  fs::remove(log, ec);
  // A child killed by a signal gives -1, like a fork that failed; BackupStore treats every
  // non-zero value as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Stops at the first problem and returns it as text, empty when there is none. A query that fails
// outside the B-tree check throws PgError instead.
std::string CheckStoreIntegrity(PgStore& store) {
  Connection& conn = store.conn();
  // Every table of the catalog is there, with the columns and the indexes
  // its dictionary names, each index valid.
  for (const std::string& name : store.TableNames()) {
    const auto table = store.Find(name);
    if (!table) return "table " + name + " is missing from the catalog";
    const Result columns = conn.Exec(
        "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
        "to_regclass($1) AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
        {Text(store.Table(name))});
    if (!columns.Rows()) return "table " + name + " is missing";
    const DataDictionary& dict = table->dict;
    // A table has one column ahead of its fields: three fields need four columns, and field i is
    // compared with column i + 1.
    if (columns.Rows() != dict.FieldCount() + 1)
      return "table " + name + " has " + std::to_string(columns.Rows() - 1) +
             " columns for " + std::to_string(dict.FieldCount()) + " fields";
    for (int i = 0; i < dict.FieldCount(); ++i) {
      // As the server spells it: "timestamp(0) without time zone", "text".
      std::string type = ColumnType(dict.Field(i));
      // The collation is cut off because format_type does not report it: text COLLATE "C" is
      // compared as text. A type without one stays whole, as find then returns npos.
      type = type.substr(0, type.find(" COLLATE"));
      if (columns.Text(i + 1, 0) != dict.Field(i).name ||
          !columns.Text(i + 1, 1).starts_with(type))
        return "column " + std::to_string(i + 1) + " of table " + name + " is not field " +
               dict.Field(i).name;
    }
    for (int i = 1; i < dict.IndexCount(); ++i) {
      const std::string index = pg::IndexName(table->id, dict.Index(i));
      const Result valid = conn.Exec(
          "SELECT indisvalid FROM pg_index WHERE indexrelid = to_regclass($1)",
          {Text(Qualified(store.schema(), index))});
      if (!valid.Rows()) return "index " + dict.Index(i).name + " of table " + name + " is missing";
      if (valid.Text(0, 0) != "t")
        return "index " + dict.Index(i).name + " of table " + name + " is not valid";
    }
  }
  // The B-tree check, where the operator has installed it.
  const bool amcheck = conn.Scalar("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'");
  if (amcheck) {
    const Result indexes = conn.Exec(
        "SELECT c.oid::regclass::text FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
        "JOIN pg_am a ON a.oid = c.relam WHERE a.amname = 'btree' AND c.relnamespace = "
        "to_regnamespace($1)",
        {Text(Quote(store.schema()))});
    for (int r = 0; r < indexes.Rows(); ++r) {
      try {
        // bt_index_check returns nothing and raises an error on damage, so the catch is where the
        // finding comes from.
        conn.Exec("SELECT bt_index_check($1::regclass)", {Text(std::string(indexes.Text(r, 0)))});
      } catch (const PgError& e) {
        return std::string(indexes.Text(r, 0)) + ": " + e.what();
      }
    }
  }
  return {};
}

// Copies catalog, tables, indexes and history into kPrivateSchema over the source's own
// connection, on which `copy` is a second store. The copying is one transaction, so a failure
// leaves no partial copy.
Status SnapshotInto(PgStore& source) {
  Connection& conn = source.conn();
  PgStore copy(conn, kPrivateSchema);
  // One consistent view of the source for the whole copy (never inside a
  // unit of work: the session refuses that).
  conn.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
  try {
    conn.Exec("DISCARD TEMP");
    conn.Exec(CreateCatalogSql(kPrivateSchema));
    conn.Exec("INSERT INTO " + copy.Table(kCatalogTable) + " SELECT * FROM " +
              source.Table(kCatalogTable));
    // The names come from the catalog copied just above, so that insert has to come first. The
    // table ids come with it, and the index names are built from them.
    for (const std::string& name : copy.TableNames()) {
      const auto table = copy.Find(name);
      conn.Exec(CreateTableSql(kPrivateSchema, name, table->dict));
      // SELECT * relies on both tables having the same column order. The indexes come after the
      // rows, so each is built once over the full table.
      conn.Exec("INSERT INTO " + copy.Table(name) + " SELECT * FROM " + source.Table(name));
      for (int i = 1; i < table->dict.IndexCount(); ++i)
        conn.Exec(CreateIndexSql(kPrivateSchema, name, table->id, table->dict, i));
    }
    conn.Exec(CreateHistorySql(kPrivateSchema));
    if (conn.Scalar("SELECT count(*) FROM pg_class WHERE oid = to_regclass($1)",
                    {Text(source.Table(kHistoryTable))}))
      conn.Exec("INSERT INTO " + copy.Table(kHistoryTable) + " SELECT * FROM " +
                source.Table(kHistoryTable));
    conn.Exec("COMMIT");
  } catch (...) {
    // Runs for every kind of exception, since the connection would otherwise stay inside the
    // transaction for its next statement.
    conn.Exec("ROLLBACK");
    throw;
  }
  return kOk;
}

std::string BackupBaseName(const std::string& uri, const std::string& schema) {
  std::string name = Setting(uri, "dbname");
  if (name.empty()) name = "postgres";
  // Database shop with schema sales gives shop.sales, with schema public just shop; a slash in
  // either becomes an underscore, so the name stays a single path component.
  if (schema != "public") name += "." + schema;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

Status BackupStore(PgStore& source, const std::string& uri, const std::string& dir,
                   const std::string& release, std::string* file) {
  // A dump's size is not known beforehand: the folder is checked for writing.
  if (Status refused = CheckFolderRoom(dir, 0, "the backup"); !refused.ok()) return refused;
  std::unique_ptr<PartialBackup> backup;
  if (Status bad = PartialBackup::Begin(dir, BackupBaseName(uri, source.schema()), release,
                                        kDumpBackupExtension, &backup);
      !bad.ok())
    return bad;
  std::string said;
  const int status = RunDump(
      uri, {"--format=custom", "--schema=" + source.schema(), "--file=" + backup->path()}, &said);
  if (status != 0) {
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    // The exit status does not tell a full disk from other errors, so the message is searched for
    // it.
    return {said.find("No space left") != std::string::npos ? kErrDiskFull : kErrIo,
            backup->path() + ": " + (said.empty() ? "pg_dump failed" : said)};
  }
  // Finish runs only after a zero exit status, and `file` is set only after Finish, so a failed
  // backup leaves the caller's string alone.
  if (Status bad = backup->Finish(); !bad.ok()) return bad;
  *file = backup->target();
  return kOk;
}

}  // namespace ff::pg
