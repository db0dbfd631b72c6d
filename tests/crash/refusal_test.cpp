// Presses refused before their first change, each with its cause on stderr
// and exit 2: a database another press holds (or a server serves), a
// damaged file, a server that does not answer.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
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
  const char* cause;   // regular expression; HOLDER stands for the holder's pid
};

const SecondPressCase kSecondPressCases[] = {
    {"single-user beside a single-user press", Protocol::SingleUser, Protocol::SingleUser, "",
     "another press holds ALIAS since \\d\\d:\\d\\d:\\d\\d \\(host HOST, pid HOLDER\\)"},
    {"TCP/IP beside a TCP/IP press", Protocol::TcpIp, Protocol::TcpIp, "",
     "another press holds ALIAS since \\d\\d:\\d\\d:\\d\\d \\(host HOST, pid HOLDER\\)"},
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
    const std::string cause = Fill(Fill(Fill(c.cause, "ALIAS", alias), "HOST", ThisHost()),
                                   "HOLDER", holder ? std::to_string(holder->pid()) : "");
    EXPECT_TRUE(std::regex_match(second.err, std::regex(kBox + cause + "\n"))) << second.err;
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
    EXPECT_TRUE(std::regex_match(
        press.err,
        std::regex(std::string(kBox) + "the database of alias \"0001\" fails its integrity check: "
                                       "index .+ of table SOR0001 holds (\\d+) entries for \\d+ "
                                       "rows\n")))
        << press.err;
    EXPECT_EQ(Release(file), "4.00");
    EXPECT_TRUE(Dump(file) == before) << "the refused press changed the file";
  }

  std::string out;
  const std::string file = Database(Protocol::SingleUser, "0001");
  EXPECT_EQ(ff::server::RunProgram(ZELVAN_DB_PATH, {"verify", file},
                                   Folder(Protocol::SingleUser) + "verify.txt", &out),
            1);
  EXPECT_TRUE(std::regex_search(out, std::regex("integrity.*index .+ of table SOR0001 holds \\d+ entries"))) << out;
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
