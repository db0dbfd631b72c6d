// Presses refused before their first change, each with its cause on stderr
// and exit 2: a database another press holds (or a server serves), a
// damaged file, a file or folder that cannot be written, a server that does
// not answer.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>

#include "ff/server/server_process.h"
#include "tests/crash/press_fixture.h"

namespace zelvan::crash_test {
namespace {

constexpr const char* kBox = "Špatně nastavený server nebo alias\n";

std::string ThisHost() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

struct SecondPressCase {
  const char* what;
  std::optional<Protocol> holder;  // none: the file is only served
  Protocol second;
  const char* prefix;  // of the alias the second press reaches the file by
  const char* cause;   // regular expression; HOLDER stands for the holder's pid, ISO for the
                       // UTC time the hold began
};

const SecondPressCase kSecondPressCases[] = {
    {"single-user beside a single-user press", Protocol::SingleUser, Protocol::SingleUser, "",
     "another press holds ALIAS since ISO \\(host HOST, pid HOLDER\\)"},
    {"TCP/IP beside a TCP/IP press", Protocol::TcpIp, Protocol::TcpIp, "",
     "another press holds ALIAS since ISO \\(host HOST, pid HOLDER\\)"},
    {"single-user beside a TCP/IP press of the served file", Protocol::TcpIp, Protocol::SingleUser,
     "tcp-",
     "alias \"tcp-ALIAS\" of ACC@127.0.0.1 \\(single-user, \\S+/zelvan-server.ini\\): the "
     "database file is served by a running zelvan-server; connect through it"},
    {"single-user on a file a running server serves", std::nullopt, Protocol::SingleUser, "tcp-",
     "alias \"tcp-ALIAS\" of ACC@127.0.0.1 \\(single-user, \\S+/zelvan-server.ini\\): the "
     "database file is served by a running zelvan-server; connect through it"},
};

std::string Fill(std::string pattern, const std::string& key, const std::string& value) {
  for (auto at = pattern.find(key); at != std::string::npos;
       at = pattern.find(key, at + value.size()))
    pattern.replace(at, key.size(), value);
  return pattern;
}

class SecondPressTest : public PressTest {};

TEST_F(SecondPressTest, IsRefusedAtOnceNamingTheHolderAndChangesNothing) {
  std::vector<std::string> aliases;
  for (std::size_t i = 0; i < std::size(kSecondPressCases); ++i)
    aliases.push_back("p" + std::to_string(i));
  UseAliases(aliases);
  StartServer();

  for (std::size_t i = 0; i < std::size(kSecondPressCases); ++i) {
    const SecondPressCase& c = kSecondPressCases[i];
    SCOPED_TRACE(c.what);
    const std::string alias = aliases[i];
    const Protocol owner = c.holder.value_or(Protocol::TcpIp);
    const std::string file = Database(owner, alias);
    std::unique_ptr<Child> holder;
    if (c.holder) {
      holder = StartCrashPress(*c.holder, alias, {"--stop-after", "HoldPress#1"});
      ASSERT_TRUE(holder->WaitStopped());
    }
    const std::string before = Dump(file);

    const Outcome second = Press(c.second, c.prefix + alias);
    EXPECT_EQ(second.status, 2);
    const std::string since = Fill(c.cause, "ISO", "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
    const std::string cause = Fill(Fill(Fill(since, "ALIAS", alias), "HOST", ThisHost()),
                                   "HOLDER", holder ? std::to_string(holder->pid()) : "");
    EXPECT_TRUE(std::regex_match(second.err, std::regex(cause + "\n" + kBox))) << second.err;
    EXPECT_TRUE(Dump(file) == before) << "the refused press changed the file";

    // The hold ends with its holder, however it ends: the next press, right
    // after the kill, runs.
    holder.reset();  // SIGKILL
    const Outcome next = Press(owner, alias);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(Release(file), "4.45");
  }
}

// Makes the integrity check find a row missing from an index of the
// assortment table: the index is built again without that row while the
// schema keeps its full definition.
void DropARowFromAnIndex(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  SQLite::Statement index(db,
                          "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                          "tbl_name = 'SOR0001' AND sql IS NOT NULL LIMIT 1");
  if (!index.executeStep()) throw std::runtime_error("SOR0001 has no index");
  const std::string name = index.getColumn(0).getString(), sql = index.getColumn(1).getString();
  index.reset();
  const std::string last = db.execAndGet("SELECT max(rowid) FROM \"SOR0001\"").getString();
  db.exec("DROP INDEX \"" + name + "\"");
  db.exec(sql + " WHERE rowid <> " + last);
  db.exec("PRAGMA writable_schema = ON");
  SQLite::Statement restore(db, "UPDATE sqlite_master SET sql = ? WHERE name = ?");
  restore.bind(1, sql);
  restore.bind(2, name);
  restore.exec();
  db.exec("PRAGMA writable_schema = OFF");
}

class DamagedFileTest : public PressTest {};

TEST_F(DamagedFileTest, IsRefusedBeforeTheFirstChangeAndVerifyReportsIt) {
  UseAliases({"0001"});
  for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp})
    DropARowFromAnIndex(Database(protocol, "0001"));
  StartServer();
  for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp}) {
    SCOPED_TRACE(Name(protocol));
    const std::string file = Database(protocol, "0001");
    const std::string before = Dump(file);

    const Outcome press = Press(protocol, "0001");
    EXPECT_EQ(press.status, 2);
    EXPECT_EQ(press.out, "Aktualní verze je 4.00\n");
    // The check runs beside the backup, after the line naming what is pressed.
    std::string err = press.err;
    if (err.rfind("zelvan-updater: pressing ", 0) == 0) err.erase(0, err.find('\n') + 1);
    EXPECT_TRUE(std::regex_match(
        err,
        std::regex("the database of alias \"0001\" fails its integrity check: index .+ of table "
                   "SOR0001 holds (\\d+) entries for \\d+ rows\n" + std::string(kBox))))
        << press.err;
    EXPECT_EQ(Release(file), "4.00");
    EXPECT_TRUE(Dump(file) == before) << "the refused press changed the file";
    EXPECT_FALSE(std::filesystem::exists(Folder(protocol) + "data/backups"))
        << "a backup was taken of a damaged file";
  }

  std::string out;
  const std::string file = Database(Protocol::SingleUser, "0001");
  EXPECT_EQ(ff::server::RunProgram(ZELVAN_DB_PATH, {"verify", file},
                                   Folder(Protocol::SingleUser) + "verify.txt", &out),
            1);
  EXPECT_TRUE(std::regex_search(out, std::regex("integrity.*index .+ of table SOR0001 holds \\d+ entries"))) << out;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::size_t PageSize(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  return static_cast<std::size_t>(db.execAndGet("PRAGMA page_size").getInt64());
}

// Damage done to a copy of the sample, as a disk, a copy or a hand does it.
struct Damage {
  const char* what;
  std::function<void(const std::string&)> apply;
  const char* finding;  // regular expression
  bool opens = true;    // false: too damaged to read the release from
  // Found only by the full check, which matches every index entry with its
  // row: a rehearsal and `zelvan-db verify --full` run it, a press does not.
  bool fullCheckOnly = false;
};

const Damage kDamages[] = {
    {"the last byte cut",
     [](const std::string& path) {
       std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
     },
     "the file holds \\d+ bytes, but its header records \\d+ pages of \\d+ bytes \\(\\d+ "
     "bytes\\): the file was cut short"},
    {"the last page cut",
     [](const std::string& path) {
       std::filesystem::resize_file(path, std::filesystem::file_size(path) - PageSize(path));
     },
     "the file holds \\d+ bytes, but its header records \\d+ pages of \\d+ bytes \\(\\d+ "
     "bytes\\): the file was cut short",
     false},
    {"grown by one page",
     [](const std::string& path) {
       std::ofstream(path, std::ios::binary | std::ios::app) << std::string(PageSize(path), '\0');
     },
     "the file holds \\d+ bytes, but its header records \\d+ pages of \\d+ bytes \\(\\d+ "
     "bytes\\): the file was extended"},
    {"a page of zeros inside an index",
     [](const std::string& path) {
       std::int64_t page = 0;
       {
         SQLite::Database db(path, SQLite::OPEN_READONLY);
         page = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND "
                              "tbl_name = 'SOR0001' AND sql IS NOT NULL LIMIT 1")
                    .getInt64();
       }
       const std::size_t size = PageSize(path);
       std::string bytes = Bytes(path);
       bytes.replace(static_cast<std::size_t>(page - 1) * size, size, std::string(size, '\0'));
       WriteBytes(path, bytes);
     },
     ".*[Pp]age \\d+.*"},
    {"an index entry whose key differs from its row",
     [](const std::string& path) {
       // The index is taken out of the schema while one of its keys changes
       // in the row, then put back over its unchanged pages.
       std::string name, table, sql, key;
       std::int64_t root = 0;
       {
         SQLite::Database db(path, SQLite::OPEN_READWRITE);
         SQLite::Statement index(db,
                                 "SELECT name, tbl_name, rootpage, sql FROM sqlite_master WHERE "
                                 "type = 'index' AND tbl_name = 'SOR0001' AND sql IS NOT NULL "
                                 "LIMIT 1");
         index.executeStep();
         name = index.getColumn(0).getString();
         table = index.getColumn(1).getString();
         root = index.getColumn(2).getInt64();
         sql = index.getColumn(3).getString();
         index.reset();
         SQLite::Statement column(db, "SELECT name FROM pragma_index_info(?)");
         column.bind(1, name);
         column.executeStep();
         key = column.getColumn(0).getString();
         column.reset();
         db.exec("PRAGMA writable_schema = ON");
         SQLite::Statement hide(db, "DELETE FROM sqlite_master WHERE name = ?");
         hide.bind(1, name);
         hide.exec();
       }
       {
         SQLite::Database db(path, SQLite::OPEN_READWRITE);
         db.exec("UPDATE \"SOR0001\" SET \"" + key + "\" = \"" + key +
                 "\" || 'x' WHERE rowid = (SELECT max(rowid) FROM \"SOR0001\")");
       }
       SQLite::Database db(path, SQLite::OPEN_READWRITE);
       db.exec("PRAGMA writable_schema = ON");
       SQLite::Statement restore(
           db, "INSERT INTO sqlite_master(type, name, tbl_name, rootpage, sql) "
               "VALUES ('index', ?, ?, ?, ?)");
       restore.bind(1, name);
       restore.bind(2, table);
       restore.bind(3, root);
       restore.bind(4, sql);
       restore.exec();
     },
     "row \\d+ missing from index .+",
     true,
     true},
};

class DamagedCopyTest : public PressTest {};

// Each damage on both protocols: the press (a rehearsal, for what only the
// full check finds) is refused with the finding before anything is written
// (no backup either), and zelvan-db verify reports the same finding.
TEST_F(DamagedCopyTest, IsRefusedBeforeAnyWriteWithTheFindingAsItsCause) {
  std::vector<std::string> aliases;
  for (std::size_t i = 0; i < std::size(kDamages); ++i) aliases.push_back("d" + std::to_string(i));
  UseAliases(aliases);
  for (std::size_t i = 0; i < std::size(kDamages); ++i)
    for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp})
      kDamages[i].apply(Database(protocol, aliases[i]));
  StartServer();
  for (std::size_t i = 0; i < std::size(kDamages); ++i) {
    const Damage& damage = kDamages[i];
    for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp}) {
      SCOPED_TRACE(std::string(damage.what) + ", " + Name(protocol));
      const std::string file = Database(protocol, aliases[i]);
      const std::string before = Bytes(file);

      const Outcome press =
          Press(protocol, aliases[i], damage.fullCheckOnly ? std::vector<std::string>{"--rehearse"}
                                                           : std::vector<std::string>{});
      EXPECT_EQ(press.status, 2);
      EXPECT_EQ(press.out, damage.opens && !damage.fullCheckOnly ? "Aktualní verze je 4.00\n" : "");
      const std::string lead = "the database of alias \"" + aliases[i] +
                               "\" fails its integrity check: ";
      std::string err = press.err;
      if (err.rfind("zelvan-updater: ", 0) == 0) err.erase(0, err.find('\n') + 1);
      std::smatch found;
      ASSERT_TRUE(std::regex_match(err, found,
                                   std::regex(lead + "(" + damage.finding + ")\n" + kBox)))
          << press.err;
      EXPECT_TRUE(Bytes(file) == before) << "the refused press wrote to the file";
      EXPECT_FALSE(std::filesystem::exists(Folder(protocol) + "data/backups"))
          << "a backup was taken of a damaged file";

      // zelvan-db reads the file itself, which the server keeps to itself.
      if (protocol == Protocol::TcpIp) continue;
      std::string out;
      std::vector<std::string> verify = {"verify", file};
      if (damage.fullCheckOnly) verify.insert(verify.begin() + 1, "--full");
      EXPECT_EQ(ff::server::RunProgram(ZELVAN_DB_PATH, verify, Folder(protocol) + "verify.txt", &out),
                1);
      EXPECT_NE(out.find("integrity check failed: " + found[1].str() + "\n"), std::string::npos)
          << out;
    }
  }
}

// The backups folder's files and their bytes.
std::map<std::string, std::string> Backups(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = Bytes(entry.path().string());
  return files;
}

// With an older backup in place, each damage a press finds, on both
// protocols: the refused press leaves the backups as they were and adds
// none, no partial file either (the check runs beside the backup's copy,
// which takes its name only once the check passes).
TEST_F(DamagedCopyTest, LeavesOlderBackupsAsTheyWereAndAddsNone) {
  std::vector<const Damage*> damages;
  std::vector<std::string> aliases;
  for (const Damage& damage : kDamages)
    if (!damage.fullCheckOnly) {
      damages.push_back(&damage);
      aliases.push_back("b" + std::to_string(aliases.size()));
    }
  UseAliases(aliases);
  for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp}) {
    const std::string dir = Folder(protocol) + "data/backups/";
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < damages.size(); ++i) {
      const std::string file = Database(protocol, aliases[i]);
      std::filesystem::copy_file(file, dir + aliases[i] + ".zdb-4.00-20200101T000000Z.zdb");
      damages[i]->apply(file);
    }
  }
  StartServer();
  for (std::size_t i = 0; i < damages.size(); ++i) {
    for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp}) {
      SCOPED_TRACE(std::string(damages[i]->what) + ", " + Name(protocol));
      const std::string dir = Folder(protocol) + "data/backups";
      const auto before = Backups(dir);

      const Outcome press = Press(protocol, aliases[i]);
      EXPECT_EQ(press.status, 2);
      EXPECT_NE(press.err.find("fails its integrity check: "), std::string::npos) << press.err;
      EXPECT_TRUE(Backups(dir) == before) << "the refused press changed the backups";
    }
  }
}

// Makes a file or folder read-only for the programs the test starts, until
// it goes: a read-only bind mount when running as root (whom modes do not
// stop), else its mode. reason() is the system's word for the refusal to
// expect; empty when neither is possible here (why() says why).
class ReadOnly {
 public:
  explicit ReadOnly(std::string path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      struct stat info = {};
      if (::stat(path_.c_str(), &info) != 0 || ::chmod(path_.c_str(), info.st_mode & ~0222) != 0) {
        why_ = std::strerror(errno);
        return;
      }
      mode_ = info.st_mode;
      reason_ = "permission denied";
      return;
    }
    if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = std::string("bind mounts are not permitted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      why_ = std::string("read-only remounts are not permitted here: ") + std::strerror(errno);
      return;
    }
    reason_ = "read-only file system";
  }
  ~ReadOnly() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (mode_) ::chmod(path_.c_str(), mode_);
  }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;

  const std::string& reason() const { return reason_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_, reason_, why_;
  bool mounted_ = false;
  mode_t mode_ = 0;
};

struct Unwritable {
  const char* what;
  std::string (*path)(const std::string& folder, const std::string& file);
};

const Unwritable kUnwritables[] = {
    {"the database file", [](const std::string&, const std::string& file) { return file; }},
    {"its folder", [](const std::string& folder, const std::string&) { return folder + "data"; }},
    {"the backup folder",
     [](const std::string& folder, const std::string&) { return folder + "data/backups"; }},
};

class UnwritableTest : public PressTest {};

// A file, folder or backup folder that cannot be written, on both
// protocols: the press is refused before its backup and its first change,
// naming the path and the system's reason; the server logs it as an error.
// Once writable again, the same file presses to the end.
TEST_F(UnwritableTest, IsRefusedBeforeTheBackupNamingThePathAndTheReason) {
  UseAliases({"0001"});
  for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp})
    std::filesystem::create_directories(Folder(protocol) + "data/backups");
  StartServer();
  for (const Unwritable& c : kUnwritables) {
    for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp}) {
      SCOPED_TRACE(std::string(c.what) + ", " + Name(protocol));
      const std::string file = Database(protocol, "0001");
      const std::string path = c.path(Folder(protocol), file);
      const std::string before = Bytes(file);
      Outcome press;
      {
        ReadOnly readOnly(path);
        if (readOnly.reason().empty()) GTEST_SKIP() << readOnly.why();
        const std::regex logged(" ERROR .*" + readOnly.reason());
        const auto errorsLogged = [&] {
          const std::string log = ServerLog();
          return std::distance(std::sregex_iterator(log.begin(), log.end(), logged),
                               std::sregex_iterator());
        };
        const auto loggedBefore = errorsLogged();
        press = Press(protocol, "0001");
        EXPECT_EQ(press.status, 2);
        // The cause comes first (after the line naming what is pressed when
        // the press got that far: a refused backup), the box's text last.
        std::string err = press.err;
        if (err.rfind("zelvan-updater: pressing ", 0) == 0) err.erase(0, err.find('\n') + 1);
        EXPECT_NE(err.rfind(kBox, 0), 0u) << press.err;
        EXPECT_TRUE(err.ends_with(kBox)) << press.err;
        EXPECT_NE(press.err.find(path), std::string::npos) << press.err;
        EXPECT_NE(press.err.find(readOnly.reason()), std::string::npos) << press.err;
        EXPECT_EQ(press.err.find("not a Zelvan database"), std::string::npos) << press.err;
        if (protocol == Protocol::TcpIp) {
          EXPECT_GT(errorsLogged(), loggedBefore) << ServerLog();
        }
      }
      EXPECT_TRUE(Bytes(file) == before) << "the refused press wrote to the file";
      EXPECT_TRUE(std::filesystem::is_empty(Folder(protocol) + "data/backups"))
          << "a backup was taken before the refusal";
    }
  }
  for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp}) {
    SCOPED_TRACE(Name(protocol));
    const Outcome press = Press(protocol, "0001");
    EXPECT_EQ(press.status, 0) << press.err;
    EXPECT_EQ(Release(Database(protocol, "0001")), "4.45");
  }
}

class FrozenServerTest : public PressTest {};

TEST_F(FrozenServerTest, EndsThePressWithinItsDeadline) {
  UseAliases({"0001", "0002"});
  StartServer();
  struct Case {
    const char* what;
    const char* alias;
    const char* freezeAfter;  // a log line of the press; none: frozen before it starts
  };
  for (const Case c : {Case{"before the press", "0001", nullptr},
                       Case{"in the middle of the press", "0002", "Verze 4.20 nalezena.\n"}}) {
    SCOPED_TRACE(c.what);
    if (!c.freezeAfter) kill(server().pid(), SIGSTOP);
    const auto started = std::chrono::steady_clock::now();
    const auto press = StartPress(Protocol::TcpIp, c.alias, {"--timeout", "2"});
    if (c.freezeAfter) {
      ASSERT_TRUE(press->WaitForOutput(c.freezeAfter));
      kill(server().pid(), SIGSTOP);
    }
    const Outcome frozen = press->Finish();
    const auto took = std::chrono::steady_clock::now() - started;
    kill(server().pid(), SIGCONT);
    EXPECT_EQ(frozen.status, 2) << frozen.out;
    EXPECT_NE(frozen.err.find("no answer in time"), std::string::npos) << frozen.err;
    // Well inside the default deadline of 30 s: the 2 s one was kept.
    EXPECT_LT(took, std::chrono::seconds(20));
  }
  EXPECT_EQ(server().Stop(), 0);
}

}  // namespace
}  // namespace zelvan::crash_test
