// Reaching the server through the client components: the server name
// NAME@HOST:PORT, the alias, and each refusal as a clear error.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ff/client/components.h"
#include "ff/dictionary/result.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

// A port nobody listens on: bound once, then released.
int UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero from the initialiser, so the kernel picks a free one and getsockname
  // below reads back which.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class ConnectionTest : public NetTest {
 protected:
  void SetUp() override {
    StartServer();
    // This client ends with SetUp, so by the time a test body runs the server has seen connection
    // 1 come and go; the log test counts it.
    const Client client = Connect();
    Must(client->CreateTable(client.db, "VLA0000", NumberedDictionary().Encode()), "create");
    // The last two numbers are the first row's number and the row count: one row, whose A reads
    // "row7", which OpenOwner checks.
    FillNumbered(*client.service, client.db, "VLA0000", 7, 1);
  }

  // Opens VLA0000 through fresh components; the error raised, if any.
  std::optional<Error> OpenOwner(const std::string& serverName, const std::string& alias) {
    // Each component takes a pointer to the one before, so they are declared from engine to table
    // and destroyed in the reverse order.
    CommsEngine engine("CE");
    engine.SetProtocol(Protocol::TcpIp);
    engine.SetServerName(serverName);
    Session session(&engine, "SE");
    Database database(&session, "DA");
    database.SetAliasName(alias);
    Table owner(&database, "VLA0000");
    // Just the open and the read are guarded: an Error raised by the setup above leaves the
    // function and fails the test instead of being returned as a refusal.
    try {
      owner.Open();
      EXPECT_EQ(owner.FieldByName("A").AsString(), "row7");
      return std::nullopt;
    } catch (const Error& e) {
      return e;
    }
  }
};

TEST_F(ConnectionTest, ServerNameAndAliasDecideWhetherTheTableOpens) {
  const std::string port = std::to_string(server().port());
  struct Case {
    std::string serverName, alias;
    int code;  // kOk: the table opens
    // Text the error message must contain; it stays empty where the table opens, since there is no
    // message to search.
    std::string mention;
  } cases[] = {
      {"ACC@127.0.0.1:" + port, "0001", kOk, ""},
      {"ACC@localhost:" + port, "0001", kOk, ""},
      {"XYZ@127.0.0.1:" + port, "0001", kErrServerName, "XYZ@127.0.0.1:" + port},
      {"acc@127.0.0.1:" + port, "0001", kErrServerName, "acc@127.0.0.1"},
      {"ACC@127.0.0.1:" + std::to_string(UnusedPort()), "0001", kErrNotConnected, "ACC@127.0.0.1"},
      {"ACC@127.0.0.1:99999", "0001", kErrNotConnected, "99999"},
      {"ACC@127.0.0.1:" + port, "9999", kErrNoSuchAlias, "9999"},
      {"ACC@127.0.0.1:" + port, "data/one.zdb", kErrNoSuchAlias, "data/one.zdb"},
      {"ACC@127.0.0.1:" + port, "0002", kErrNoSuchTable, "VLA0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverName + " alias " + c.alias);
    const std::optional<Error> error = OpenOwner(c.serverName, c.alias);
    // No error counts as kOk, so one comparison covers both the cases that open and those that are
    // refused.
    EXPECT_EQ(error ? error->code() : kOk, c.code) << (error ? error->what() : "");
    if (error) {
      EXPECT_NE(std::string(error->what()).find(c.mention), std::string::npos) << error->what();
    }
  }
  // The server has to record its refusals as well: the peer's address, and the rejected server
  // name and alias in quotes.
  const std::string log = ServerLog();
  EXPECT_NE(log.find("refused ipv4:127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("\"XYZ\""), std::string::npos) << log;
  EXPECT_NE(log.find("refused alias \"9999\""), std::string::npos) << log;
}

TEST_F(ConnectionTest, EachConnectionIsLoggedWithItsPeerWhenItComesAndGoes) {
  // An empty optional is false, so this asserts that the table opened. The components are gone
  // when OpenOwner returns, so each call accounts for one connect and one disconnect.
  ASSERT_FALSE(OpenOwner(ServerName(), "0001"));
  ASSERT_FALSE(OpenOwner(ServerName(), "0001"));
  // The fixture's own connection, then the two above.
  for (const char* event : {"connected", "disconnected"})
    for (int n = 1; n <= 3; ++n)
      EXPECT_TRUE(LogShows(std::string(R"(^\S+ INFO )") + event +
                           R"( ipv4:127\.0\.0\.1:\d+ \(connection )" + std::to_string(n) +
                           R"(\)$)"))
          << event << " " << n << "\n"
          << ServerLog();
}

using ServerCommandTest = NetTest;

TEST_F(ServerCommandTest, HelpBadConfigurationAndTakenPortEndTheServer) {
  std::string out;
  EXPECT_EQ(RunServer({"--help"}, logPath_, &out), 0);
  for (const char* option : {"--config", "--port", "--allow-fault-injection"})
    EXPECT_NE(out.find(option), std::string::npos) << out;

  // A missing configuration gives status 2, while a port that cannot be bound gives 1 further
  // down.
  EXPECT_EQ(RunServer({"--config", dir_ + "/missing.ini"}, logPath_, &out), 2);
  EXPECT_EQ(out, "");

  StartServer();
  // The second server is given the port the first one holds, so its configuration loads but
  // listening must fail.
  EXPECT_EQ(RunServer({"--config", configPath_, "--port", std::to_string(server().port())},
                      logPath_, &out),
            1);
  EXPECT_NE(ServerLog().find("cannot listen on 127.0.0.1:" + std::to_string(server().port())),
            std::string::npos)
      << ServerLog();
  EXPECT_EQ(Connect()->Handshake("ACC"), kOk);  // the first server serves on
}

}  // namespace
}  // namespace ff::net_test
