// What others send or leave behind does not cost the clients that belong:
// a flood of connections past the descriptor limit, connections that never
// finish their handshake and sessions left idle.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "ff/client/tcp_transport.h"
#include "ff/dictionary/result.h"
#include "tests/net/net_fixture.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

class NetConnectionLimitTest : public NetTest {
 protected:
  ~NetConnectionLimitTest() override {
    for (int fd : raw_) close(fd);
  }

  // zelvan-server.ini with `keys` in [Server].
  void WriteServer(const std::string& keys) {
    std::ofstream(configPath_) << "[Server]\nName=ACC\nListen=127.0.0.1\n"
                               << keys << "[Aliases]\n0001=data/one.zdb\n";
  }

  // `count` TCP connections to the server that send nothing; how many connected.
  int OpenRaw(int count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server().port()));
    int connected = 0;
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const timeval timeout{2, 0};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      raw_.push_back(fd);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ++connected;
    }
    return connected;
  }
  void CloseRaw() {
    for (int fd : raw_) close(fd);
    raw_.clear();
  }

  // True once the server has closed `fd` (end of stream or reset), within `limit`.
  static bool ClosedByServer(int fd, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof buffer);  // a goaway frame may come first
      if (n <= 0) return true;
    }
    return false;
  }

  // Whether the server completes a handshake again within `limit`: it frees
  // a closed connection's slot only once it has read that connection's end.
  bool HandshakesAgain(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      std::shared_ptr<Service> client;
      if (ConnectTcp(server().address(), &client, client_).ok() && client->Handshake("ACC").ok())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  std::vector<int> raw_;
};

TEST_F(NetConnectionLimitTest, ListenerServesAPressOnceAFloodPastTheDescriptorLimitCloses) {
  // A handshake timeout longer than the test: only the connection ceiling
  // keeps the server's descriptors from running out.
  WriteServer("HandshakeTimeout=600\n");
  std::filesystem::remove(config_.aliases["0001"]);
  zelvan::sample::CreateSample4_00(config_.aliases["0001"], {.rows = 50});
  constexpr int kLimit = 256;
  server_ = std::make_unique<ServerProcess>(configPath_, logPath_, 0, std::vector<std::string>{},
                                            kLimit);
  EXPECT_GT(OpenRaw(kLimit + 150), kLimit);
  EXPECT_TRUE(LogShows(R"(^\S+ WARN refused \d+ connection\(s\): too many connections)"));
  CloseRaw();
  ASSERT_TRUE(HandshakesAgain(std::chrono::seconds(30)));

  const Press press = RunUpdater(ProgramFolder("shop", server().address(), "TCPIP"));
  EXPECT_EQ(press.status, 0) << press.log << press.errors;
  EXPECT_NE(press.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos) << press.log;
  EXPECT_EQ(ServerLog().find("Too many open files"), std::string::npos) << ServerLog();
}

TEST_F(NetConnectionLimitTest, HalfOpenConnectionsAndIdleSessionsAreClosed) {
  WriteServer("HandshakeTimeout=1\nIdleTimeout=2\n");
  StartServer({});
  ASSERT_EQ(OpenRaw(1), 1);
  EXPECT_TRUE(ClosedByServer(raw_.front(), std::chrono::seconds(30)));

  // Connection 1 has a database open, connection 2 only a session.
  const Client working = Connect();
  std::shared_ptr<Service> idle;
  ASSERT_EQ(ConnectTcp(server().address(), &idle), kOk);
  ASSERT_EQ(idle->Handshake("ACC"), kOk);
  EXPECT_TRUE(LogShows(R"(^\S+ INFO closed idle session of ipv4:127\.0\.0\.1:\d+ )"
                       R"(\(connection 2\)$)"));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::vector<std::string> tables;
  EXPECT_EQ(working->ListTables(working.db, &tables), kOk);
  const std::regex workingClosed(R"(closed idle session of \S+ \(connection 1\))");
  EXPECT_FALSE(std::regex_search(ServerLog(), workingClosed)) << ServerLog();
}

}  // namespace
}  // namespace ff::net_test
