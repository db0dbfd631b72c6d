/*
 * Pins down how IniPrepare turns Vezedovo.ini into the server name, alias, store code and protocol
 * of the data module, and which table names follow from the store code. Both tests put the file in
 * place first and call env.data() afterwards, because creating the data module already reads it.
 * The parameterised test then calls IniPrepare again, so its checks see the state after two reads.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/upgrade_env.h"

namespace zelvan {
namespace {

using testing::EnvOptions;
using testing::UpgradeEnv;

struct IniCase {
  const char* name;
  const char* fileText;  // nullptr: no file
  bool found;
  const char* serverName;
  const char* alias;
  const char* storeCode;
  ff::Protocol protocol;
};

class IniPrepareTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniPrepareTest, ReadsTheConfiguration) {
  const IniCase& c = GetParam();
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  // The NoFile case needs a directory without the file, so one left there by the environment has
  // to go first.
  std::remove((env.dir() + "Vezedovo.ini").c_str());
  if (c.fileText) std::ofstream(env.dir() + "Vezedovo.ini") << c.fileText;

  TData& data = env.data();  // DataModuleCreate reads the file
  EXPECT_EQ(data.IniPrepare(), c.found);
  EXPECT_EQ(data.ffCommsEngine1.ServerName(), c.serverName);
  EXPECT_EQ(data.ffDatabase.AliasName(), c.alias);
  EXPECT_EQ(data.StoreCode(), c.storeCode);
  EXPECT_EQ(data.ffCommsEngine1.GetProtocol(), c.protocol);
  if (!c.found) {
    // Ends the test on another count, since the next line indexes the first message.
    ASSERT_EQ(env.messages.size(), 2u);  // at creation and at the second read
    EXPECT_EQ(env.messages[0], "Konfigurační soubor " + env.dir() + "\\Vezedovo.ini nenalezen !");
  } else {
    EXPECT_TRUE(env.messages.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniPrepareTest,
    ::testing::Values(
        IniCase{"NoFile", nullptr, false, "@", "", "0001", ff::Protocol::TcpIp},
        IniCase{"SectionOnly", "[Vezedovo]\n", true, "ACC@127.0.0.1", "0001", "0001",
                ff::Protocol::SingleUser},
        IniCase{"LowerCaseTcpip", "[Vezedovo]\nProtocol=tcpip\n", true, "ACC@127.0.0.1", "0001",
                "0001", ff::Protocol::SingleUser},
        IniCase{"BlankedTcpip", "[Vezedovo]\nProtocol= TCPIP \n", true, "ACC@127.0.0.1", "0001",
                "0001", ff::Protocol::TcpIp},
        IniCase{"TrimsAllButTheStoreCode",
                "[vezedovo]\nservername=  SRV \nVezedovo= 0002 \nHost= 10.0.0.5\nAliasName= 0003 \n",
                true, "SRV@10.0.0.5", "0003", " 0002 ", ff::Protocol::SingleUser}),
    [](const auto& info) { return std::string(info.param.name); });

// Store code 0002 shows up in the FAN name, while the three datasets checked here keep the suffix
// 0001.
TEST(StoreTableName, UsesTheStoreCodeOnlyForPerStoreTables) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  std::ofstream(env.dir() + "Vezedovo.ini") << "[Vezedovo]\nVezedovo=0002\n";
  TData& data = env.data();
  EXPECT_EQ(data.StoreTableName("FAN"), "FAN0002");
  EXPECT_EQ(data.ffSortiment.TableName(), "SOR0001");
  EXPECT_EQ(data.ffCiselnik.TableName(), "CIS0001");
  EXPECT_EQ(data.ffOdbPob.TableName(), "EXP0001");
}

}  // namespace
}  // namespace zelvan
