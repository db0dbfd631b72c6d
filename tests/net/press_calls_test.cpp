// The calls of a whole press over TCP/IP: the 4.00 -> 4.45 press inside
// this process against a real zelvan-server, counted by the transport. A
// press makes the calls its changes need and little else: calls that always
// travel together go as one, and waiting for a task costs no calls beyond
// one per percent it moves.
#include <filesystem>

#include "ff/client/tcp_transport.h"
#include "ff/routing/engine.h"
#include "migration/driver.h"
#include "tests/net/net_fixture.h"
#include "tests/support/chain_layout.h"
#include "tests/support/upgrade_env.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

using zelvan::verify::Change;
using zelvan::verify::ChainChanges;
using zelvan::verify::ChainRows;

// The calls the press cannot do without, from what the chain declares:
// per step its unit (begun and committed), the release read before it and
// the stamp written, and the history record; per added field set or index
// change the table's dictionary read, the restructure and one status
// query; per created table the creation; per row written the write (and
// the look-up of a row appended only where missing); around the press the
// connection (probe and handshake), the database opened, the hold taken
// and released, the integrity check and the last release read.
std::int64_t CallsThePressNeeds() {
  std::int64_t calls = 7;
  calls += 5 * static_cast<std::int64_t>(zelvan::StepCatalogue().size());
  for (const auto& change : ChainChanges()) calls += change.change == Change::Created ? 1 : 3;
  for (const auto& row : ChainRows())
    calls += std::string(row.table) == "URT0000" ? 2 : 1;
  return calls;
}

class PressCallsTest : public NetTest {
 protected:
  // Alias 0001 served as a 4.00 sample of `rows` rows per large table.
  void ServeSample(std::int64_t rows) {
    const std::string database = config_.aliases["0001"];
    std::filesystem::remove(database);
    zelvan::sample::CreateSample4_00(database, {.rows = rows});
    StartServer({});
  }

  // The whole press from a program folder of this process.
  zelvan::RunOutcome Press(zelvan::testing::RecordingView* view) {
    const std::string folder = ProgramFolder("calls", server_->address(), "TCPIP");
    zelvan::TData data([](const std::string&) {}, folder, {.configDir = folder});
    return zelvan::RunUpgrade(data, *view, ServerName(), "0001");
  }
};

TEST_F(PressCallsTest, AWholePressMakesAtMostTwiceTheCallsItNeeds) {
  ServeSample(20);
  zelvan::testing::RecordingView view;
  const std::int64_t before = TcpRoundTrips();
  ASSERT_EQ(Press(&view), zelvan::RunOutcome::Completed);
  const std::int64_t calls = TcpRoundTrips() - before;
  const std::int64_t needed = CallsThePressNeeds();
  // The table components open each table they work on and the stamp
  // reconnects; at most one call more for every one needed.
  EXPECT_LE(calls, 2 * needed) << "needed " << needed;
}

}  // namespace
}  // namespace ff::net_test
