// What Vezedovo.ini holds that IniPrepare does not read is named, while
// IniPrepare itself keeps reading the file as before.
#include <gtest/gtest.h>

#include <fstream>

#include "data/ini_check.h"
#include "tests/support/upgrade_env.h"

namespace zelvan {
namespace {

using namespace std::string_literals;
using testing::EnvOptions;
using testing::UpgradeEnv;

// One ini text and the findings CheckVezedovoIni must return for it. The text is a std::string
// because a NUL byte inside it would end a C string early.
struct CheckCase {
  const char* name;
  std::string fileText;
  std::vector<std::string> findings;
};

class IniCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(IniCheckTest, NamesWhatIsNotRead) {
  const CheckCase& c = GetParam();
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  // Binary mode keeps line ends as the case gives them. The temporary stream closes at the end of
  // the statement, so the file is complete before the check opens it.
  std::ofstream(env.dir() + "Vezedovo.ini", std::ios::binary) << c.fileText;
  EXPECT_EQ(CheckVezedovoIni(env.dir() + "Vezedovo.ini"), c.findings);
}

// Offsets count bytes from 0: in NotUtf8 the section line takes 11, "CestaData=" 10 and "C:\Z" 4,
// which puts 0xE1 at 25. A key before the first section is a stray line. Names match in any letter
// case, so [VEZEDOVO] continues [Vezedovo] and its aliasname is a repeat.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniCheckTest,
    ::testing::Values(
        CheckCase{"Sound",
                  "; shop 2\r\n[Vezedovo]\r\nServerName=ACC\r\nVezedovo=0001\r\nHost=127.0.0.1\r\n"
                  "aliasname=0001\r\nProtocol= TCPIP \r\nCestaData=C:\\Data\\\r\n"
                  "CestaPrivate=C:\\Private\\\r\n",
                  {}},
        CheckCase{"MisspeltKey",
                  "[Vezedovo]\nAliasNme=0002\nHots=10.0.0.5\nPort=24802\n",
                  {"unknown key AliasNme in [Vezedovo] (did you mean AliasName?)",
                   "unknown key Hots in [Vezedovo] (did you mean Host?)",
                   "unknown key Port in [Vezedovo]"}},
        CheckCase{"Empty", "", {"no [Vezedovo] section"}},
        CheckCase{"MisspeltSectionAndStrayLine",
                  "AliasName=0002\n[Vezedvo]\nAliasName=0003\n[Extra]\ngarbage\n",
                  {"line 1 \"AliasName=0002\" is no [section], key=value or ;comment and is skipped",
                   "line 5 \"garbage\" is no [section], key=value or ;comment and is skipped",
                   "unknown section [Vezedvo] (did you mean [Vezedovo]?)",
                   "unknown section [Extra]", "no [Vezedovo] section"}},
        CheckCase{"RepeatedKeyAndLowerCaseProtocol",
                  "[Vezedovo]\nAliasName=0001\nProtocol=tcpip\n[VEZEDOVO]\naliasname=0002\n",
                  {"key aliasname given again (the first is in effect)",
                   "Protocol=tcpip selects the single-user protocol (only TCPIP, in capitals, "
                   "selects TCP/IP)"}},
        CheckCase{"Binary", "\x7f" "ELF\x02\x01\x01\0\0\0[Vezedovo]\nAliasName=0002\n"s,
                  {"is not text (a NUL byte at offset 7)"}},
        CheckCase{"NotUtf8", "[Vezedovo]\nCestaData=C:\\Z\xe1znam\\\n",
                  {"is not UTF-8 text (byte 0xE1 at offset 25)"}},
        CheckCase{"ControlBytesStayOnOneLine", "[Vezedovo]\nAlias\x1b[2JName=0002\n",
                  {"unknown key Alias\\x1B[2JName in [Vezedovo]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The warning names the findings and the values IniPrepare put in effect,
// which stay the defaults where the file says nothing they can read.
TEST(IniWarning, NamesTheFindingsAndTheValuesInEffect) {
  struct Case {
    std::string fileText;
    std::string expected;  // after "warning: DIR/Vezedovo.ini: "
  };
  // The second text is UTF-16 with a byte order mark. Its first byte is already not UTF-8, yet the
  // NUL at offset 3 is what gets named, so that finding takes precedence.
  const Case cases[] = {
      {"[Vezedovo]\nServerName=SHOP\nAliasNme=0002\nProtocol=TCPIP\n",
       "unknown key AliasNme in [Vezedovo] (did you mean AliasName?); in effect: server "
       "\"SHOP@127.0.0.1\", alias \"0001\", store \"0001\", protocol TCP/IP"},
      {"\xff\xfe[\0V\0e\0z\0e\0d\0o\0v\0o\0]\0"s,
       "is not text (a NUL byte at offset 3); in effect: server \"ACC@127.0.0.1\", alias "
       "\"0001\", store \"0001\", protocol single-user"},
  };
  for (const Case& c : cases) {
    UpgradeEnv env(EnvOptions{.createDatabase = false});
    std::ofstream(env.dir() + "Vezedovo.ini", std::ios::binary) << c.fileText;
    // The file has to be in place before env.data() is called, because creating the data module
    // reads it.
    EXPECT_EQ(VezedovoIniWarning(env.data()),
              "warning: " + env.dir() + "Vezedovo.ini: " + c.expected);
  }
  UpgradeEnv sound(EnvOptions{.createDatabase = false});
  EXPECT_EQ(VezedovoIniWarning(sound.data()), "");
}

}  // namespace
}  // namespace zelvan
