// The database pressed is the one named: the press says what it presses
// before its first change, a host given to the single-user protocol is a
// usage error, and what Vezedovo.ini holds that is not read is said while
// the press goes on with the values in effect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/headless/programs.h"
#include "tests/migration/normal_log.h"

namespace zelvan::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string NormalLog() {
  std::string text;
  for (const std::string& line : NormalPressLog("4.00", "4.00", "4.45")) text += line + "\n";
  return text;
}

std::string Folder(const UpgradeEnv& env) { return env.dir().substr(0, env.dir().size() - 1); }

std::string PressingLine(const UpgradeEnv& env, const char* doing = "pressing") {
  return "zelvan-updater: "s + doing + " protocol single-user, server \"ACC\", alias \"0001\", file " +
         env.dbPath() + " (by " + Folder(env) + "/zelvan-server.ini)\n";
}

// A host or port under the single-user protocol would press the local file
// instead of the server named: refused before anything is opened.
TEST(NamedTarget, AHostUnderTheSingleUserProtocolIsAUsageError) {
  UpgradeEnv env;
  struct Case {
    const char* args;
    const char* chosenBy;
  };
  const Case cases[] = {
      {"--server ACC@127.0.0.1:1", "Vezedovo.ini (Protocol is not TCPIP)"},
      {"--protocol local --server ACC@db.shop.lan", "--protocol local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string server = std::string(c.args).substr(std::string(c.args).find("ACC@"));
    const Result refused = RunCli(env, c.args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"),
              "zelvan-updater: --server " + server + " names a host, but " + c.chosenBy +
                  " selects the single-user protocol, which presses the file the local "
                  "zelvan-server.ini maps the alias to and reaches no host; add --protocol "
                  "tcpip to press at that server over TCP/IP, or give --server NAME@ without a "
                  "host\n");
    EXPECT_EQ(env.Release(), "4.00");
    EXPECT_FALSE(fs::exists(env.dir() + "data/backups"));
  }

  // --protocol tcpip takes the run to the host named (nothing listens on
  // port 1), never to the local file.
  const Result overTcp = RunCli(env, "--protocol tcpip --server ACC@127.0.0.1:1 --timeout 5");
  EXPECT_EQ(overTcp.status, 2);
  EXPECT_NE(ReadFile(env.dir() + "stderr.txt").find("127.0.0.1:1"), std::string::npos)
      << ReadFile(env.dir() + "stderr.txt");
  EXPECT_EQ(env.Release(), "4.00");

  // Without a host the single-user protocol takes the server's name alone.
  const Result local = RunCli(env, "--server ACC@ --no-backup");
  EXPECT_EQ(local.status, 0) << ReadFile(env.dir() + "stderr.txt");
  EXPECT_EQ(local.out, NormalLog());
  EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"), PressingLine(env));
}

// A misspelt key and a file that is no text: one warning naming it and the
// values in effect, then the press goes on with them, saying what it
// presses; the plan and the rehearsal say the same.
TEST(NamedTarget, AnIniThatIsNotReadAsWrittenIsNamedAndThePressGoesOn) {
  struct Case {
    const char* name;
    std::string iniText;
    std::string finding;
  };
  const Case cases[] = {
      {"misspelt key",
       "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=127.0.0.1\nAliasNme=0002\nProtocol=LOCAL\n",
       "unknown key AliasNme in [Vezedovo] (did you mean AliasName?)"},
      {"binary", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "is not text (a NUL byte at offset 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpgradeEnv env;
    std::ofstream(env.dir() + "Vezedovo.ini", std::ios::binary) << c.iniText;
    const std::string warning = "zelvan-updater: warning: " + env.dir() + "Vezedovo.ini: " +
                                c.finding +
                                "; in effect: server \"ACC@127.0.0.1\", alias \"0001\", store "
                                "\"0001\", protocol single-user\n";
    for (const char* mode : {"--plan", "--rehearse"}) {
      EXPECT_EQ(RunCli(env, mode).status, 0) << ReadFile(env.dir() + "stderr.txt");
      const bool plan = std::string(mode) == "--plan";
      const std::string rehearsal =
          plan ? "" : "zelvan-updater: a rehearsal: the press runs on a snapshot of the "
                      "database, which is discarded at its end; nothing is kept\n";
      EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"),
                warning + rehearsal + PressingLine(env, plan ? "planning" : "rehearsing"))
          << mode;
    }
    const Result press = RunCli(env, "--no-backup");
    EXPECT_EQ(press.status, 0);
    EXPECT_EQ(press.out, NormalLog());
    EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"), warning + PressingLine(env));
    EXPECT_EQ(env.Release(), "4.45");
  }
}

}  // namespace
}  // namespace zelvan::testing
