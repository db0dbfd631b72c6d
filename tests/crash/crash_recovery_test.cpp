// A press ended without any cleanup at a service call (SIGKILL), or its
// server killed or stopped under it; then a fresh zelvan-updater --cli press
// carries the database on from the release it holds, with the normal log,
// to 4.45, and the file equals a clean press of the same sample row for row
// (catalogue rows seeded once, no original row lost).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/crash/press_fixture.h"

namespace zelvan::crash_test {
namespace {

// Where a press is crashed: before or after the occurrence of `call` ("*"
// any call) found at fraction `at` of its occurrences in a clean press.
struct CrashPoint {
  const char* what;
  const char* when;
  const char* call;
  double at;
};

const CrashPoint kCrashPoints[] = {
    {"press held, integrity not yet checked", "--kill-after", "HoldPress", 0},
    {"backup taken, no step begun", "--kill-after", "Backup", 0},
    {"a step's unit just begun", "--kill-after", "BeginUnit", 0},
    {"a step's unit just begun", "--kill-after", "BeginUnit", 0.4},
    {"a step's unit just begun", "--kill-after", "BeginUnit", 0.85},
    {"a restructure task started", "--kill-after", "Restructure", 0},
    {"a restructure task started", "--kill-after", "Restructure", 0.5},
    {"a restructure task started", "--kill-after", "Restructure", 1},
    {"a restructure task polled", "--kill-after", "GetTaskStatus", 0.3},
    {"a restructure task polled", "--kill-after", "GetTaskStatus", 0.75},
    {"a table created", "--kill-after", "CreateTable", 0.5},
    {"a catalogue row seeded", "--kill-after", "InsertRow", 0.5},
    {"a stamp posted, its step not committed", "--kill-before", "CommitUnit", 0.2},
    {"a stamp posted, its step not committed", "--kill-before", "CommitUnit", 0.6},
    {"a stamp posted, its step not committed", "--kill-before", "CommitUnit", 1},
    {"a step committed", "--kill-after", "CommitUnit", 0.5},
    {"anywhere", "--kill-after", "*", 0.15},
    {"anywhere", "--kill-after", "*", 0.55},
    {"anywhere", "--kill-after", "*", 0.9},
};

// Occurrences of each call in a --trace run ("N CALL RESULT" lines), and
// of all calls under "*", that every press of the sample makes. How often a
// task is polled depends on its pace: once per task is sure.
std::map<std::string, long> CountCalls(const std::string& trace) {
  std::map<std::string, long> counts;
  std::istringstream lines(trace);
  long number = 0;
  std::string call;
  int result = 0;
  while (lines >> number >> call >> result) {
    ++counts[call];
    ++counts["*"];
  }
  counts["*"] -= counts["GetTaskStatus"] - counts["Restructure"];
  counts["GetTaskStatus"] = counts["Restructure"];
  return counts;
}

std::string Alias(std::size_t i) { return "c" + std::to_string(i); }

class CrashRecoveryTest : public PressTest, public ::testing::WithParamInterface<Protocol> {
 protected:
  CrashRecoveryTest() {
    std::vector<std::string> aliases = {"ref"};
    for (std::size_t i = 0; i < std::size(kCrashPoints); ++i) aliases.push_back(Alias(i));
    UseAliases(aliases);
    if (protocol() == Protocol::TcpIp) StartServer();
  }

  Protocol protocol() const { return GetParam(); }
  std::string File(const std::string& alias) const { return Database(protocol(), alias); }
};

TEST_P(CrashRecoveryTest, ACrashAtAnyCallLeavesEveryStepWholeOrUndone) {
  const Outcome clean = CrashPress(protocol(), "ref", {"--trace"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(Release(File("ref")), "4.45");
  const std::string reference = Dump(File("ref"));
  const std::map<std::string, long> counts = CountCalls(clean.out);

  for (std::size_t i = 0; i < std::size(kCrashPoints); ++i) {
    const CrashPoint& point = kCrashPoints[i];
    const long occurrences = counts.count(point.call) ? counts.at(point.call) : 0;
    if (occurrences == 0) {
      ADD_FAILURE() << "a clean press makes no " << point.call << " call";
      continue;
    }
    const long k = std::clamp(std::lround(point.at * occurrences), 1L, occurrences);
    const std::string at = std::string(point.call) + "#" + std::to_string(k);
    SCOPED_TRACE(std::string(point.what) + ": " + point.when + " " + at);

    const Outcome crashed = CrashPress(protocol(), Alias(i), {point.when, at});
    ASSERT_EQ(crashed.status, -1) << "the press ended before " << at << ": " << crashed.err;
    ExpectFreshPressFinishes(protocol(), Alias(i), reference);
  }
  if (protocol() == Protocol::TcpIp) {
    EXPECT_EQ(server().Stop(), 0);
    EXPECT_EQ(LockFiles(protocol()), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, CrashRecoveryTest,
                         ::testing::Values(Protocol::SingleUser, Protocol::TcpIp),
                         [](const auto& info) {
                           return info.param == Protocol::SingleUser ? "SingleUser" : "TcpIp";
                         });

// The release the last stamp line of a press log names ("Přechod na 4.21
// dokončen úspěšně"), or "4.00" when it has none.
std::string LastStamp(const std::string& log) {
  const std::string prefix = "Přechod na ";
  const auto at = log.rfind(prefix);
  return at == std::string::npos ? "4.00" : log.substr(at + prefix.size(), 4);
}

// The server under a TCP/IP press: killed, stopped, or killed and started
// again on its port while the press is between two calls.
class ServerUnderPressTest : public PressTest {
 protected:
  ServerUnderPressTest() {
    UseAliases({"ref", "0001"});
    StartServer();
    const Outcome clean = Press(Protocol::TcpIp, "ref");
    EXPECT_EQ(clean.status, 0) << clean.err;
    reference_ = Dump(Database(Protocol::TcpIp, "ref"));
  }
  std::string File() const { return Database(Protocol::TcpIp, "0001"); }
  // What follows the first line of a press's stderr (the line naming what
  // is pressed): the cause, then the box's text.
  static std::string Cause(const Outcome& outcome) {
    const auto newline = outcome.err.find('\n');
    return newline == std::string::npos ? std::string() : outcome.err.substr(newline + 1);
  }
  std::string reference_;
};

TEST_F(ServerUnderPressTest, AKilledServerLeavesEveryStepWholeOrUndone) {
  const auto press = StartPress(Protocol::TcpIp, "0001");
  ASSERT_TRUE(press->WaitForOutput("Verze 4.20 nalezena.\n"));
  server().Kill();
  const Outcome ended = press->Finish();
  EXPECT_EQ(ended.status, 2) << ended.out;
  // Cut off in a call, or refused connecting again at a stamp.
  EXPECT_TRUE(std::regex_search(Cause(ended), std::regex("not connected|connection refused")))
      << ended.err;
  EXPECT_EQ(Release(File()), LastStamp(ended.out));

  StartServer();
  ExpectFreshPressFinishes(Protocol::TcpIp, "0001", reference_);
}

TEST_F(ServerUnderPressTest, AStoppingServerLetsTheOpenStepFinishAndRefusesTheNext) {
  const auto press = StartPress(Protocol::TcpIp, "0001");
  ASSERT_TRUE(press->WaitForOutput("Verze 4.20 nalezena.\n"));
  EXPECT_EQ(server().Stop(), 0);
  const Outcome ended = press->Finish();
  EXPECT_EQ(ended.status, 2) << ended.out;
  // Refused its next step; or, stopped between two steps, its session ended.
  EXPECT_TRUE(std::regex_search(Cause(ended), std::regex("the server is stopping|not connected")))
      << ended.err;
  // The step under way was committed with its stamp: the log ends with it.
  const std::string lastLine = ended.out.substr(ended.out.rfind('\n', ended.out.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("Přechod na ", 0), 0u) << ended.out;
  EXPECT_EQ(Release(File()), LastStamp(ended.out));
  EXPECT_EQ(ServerLog().find("did not finish in time"), std::string::npos);

  StartServer();
  ExpectFreshPressFinishes(Protocol::TcpIp, "0001", reference_);
}

// An alias removed by SIGHUP while a press is in a step: the press goes on
// with the database it has open, through its stamps, to the end; a new
// press is refused.
TEST_F(ServerUnderPressTest, AnAliasRemovedMidPressLetsThePressFinish) {
  const auto press = StartCrashPress(Protocol::TcpIp, "0001", {"--stop-after", "BeginUnit#5"});
  ASSERT_TRUE(press->WaitStopped());
  std::ofstream(Folder(Protocol::TcpIp) + "zelvan-server.ini")
      << "[Server]\nName=ACC\n[Aliases]\nref=data/ref.zdb\n";
  ASSERT_EQ(kill(server().pid(), SIGHUP), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ServerLog().find("SIGHUP: alias 0001 removed") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(ServerLog().find("SIGHUP: alias 0001 removed"), std::string::npos) << ServerLog();
  press->Signal(SIGCONT);
  const Outcome ended = press->Finish();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(server().Stop(), 0);  // the file closed, to be read
  EXPECT_EQ(Release(File()), "4.45");
  EXPECT_TRUE(Dump(File()) == reference_) << "the press under the reload differs from a plain one";

  StartServer();  // with the configuration as reloaded
  const Outcome refused = Press(Protocol::TcpIp, "0001");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("alias \"0001\" is not served"), std::string::npos) << refused.err;
}

TEST_F(ServerUnderPressTest, AServerStartedAgainDoesNotTakeUpALostStep) {
  // Stopped as the stamp of a step is about to connect again: the server
  // that had the step's unit is killed and another takes its port.
  const auto press = StartCrashPress(Protocol::TcpIp, "0001", {"--stop-before", "Handshake#20"});
  ASSERT_TRUE(press->WaitStopped());
  const std::string before = Release(File());
  const int port = server().port();
  server().Kill();
  StartServer(port);
  // Past the client's trust in a session that answered a moment ago (a
  // tenth of a second), so its handshake asks the new server and learns
  // that the session is gone; a quicker restart surfaces at the next call.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  press->Signal(SIGCONT);
  const Outcome ended = press->Finish();
  EXPECT_EQ(ended.status, 2);
  EXPECT_NE(Cause(ended).find("ACC@" + server().address() + ": not connected"), std::string::npos)
      << ended.err;
  EXPECT_EQ(Release(File()), before) << "a stamp without its step";
  ExpectFreshPressFinishes(Protocol::TcpIp, "0001", reference_);
}

}  // namespace
}  // namespace zelvan::crash_test
