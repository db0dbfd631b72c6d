// The whole 4.00 -> 4.45 press as an operator runs it (zelvan-updater
// --cli in its program folder): over TCP/IP against a zelvan-server, and
// single-user on a copy of the same database. Same log, same database.
#include <filesystem>
#include <fstream>

#include "ff/dictionary/result.h"
#include "ff/engine/engine.h"
#include "tests/net/net_fixture.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

namespace fs = std::filesystem;

class PressOverNetworkTest : public NetTest {};

TEST_F(PressOverNetworkTest, SameLogAndSameDatabaseAsTheSingleUserPress) {
  // The server serves data/one.zdb of the fixture's folder as alias 0001.
  fs::remove(config_.aliases["0001"]);
  zelvan::sample::CreateSample4_00(config_.aliases["0001"], {.rows = 200});
  const std::string local = ProgramFolder("local", "127.0.0.1", "LOCAL");
  fs::copy_file(config_.aliases["0001"], local + "data/0001.zdb");
  std::ofstream(local + "zelvan-server.ini")
      << "[Server]\nName=ACC\n[Aliases]\n0001=data/0001.zdb\n";

  StartServer();
  const std::string remote = ProgramFolder("tcp", server().address(), "TCPIP");
  const Press overNetwork = RunUpdater(remote);
  const Press singleUser = RunUpdater(local);
  EXPECT_EQ(server().Stop(), 0);

  EXPECT_EQ(singleUser.status, 0) << singleUser.log;
  EXPECT_EQ(overNetwork.status, 0) << overNetwork.log;
  EXPECT_NE(singleUser.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos)
      << singleUser.log;
  EXPECT_EQ(overNetwork.log, singleUser.log);
  EXPECT_TRUE(LogShows(R"(^\S+ INFO task \d+ finished with result 0)")) << ServerLog();
  EXPECT_EQ(DatabaseText(config_.aliases["0001"]), DatabaseText(local + "data/0001.zdb"));
}

}  // namespace
}  // namespace ff::net_test
