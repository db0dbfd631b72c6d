// zelvan-server as an operator meets it: the configuration check, the log's
// form (plain, under the journal, by level, gRPC's own lines), SIGHUP,
// readiness and Port=0, each against a real server process.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include "ff/dictionary/result.h"
#include "ff/proto/protocol.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

// An environment variable set for the processes started while it lives.
class ScopedEnv {
 public:
  // The 1 overwrites a value the test itself was started with. A child process inherits the
  // variable when it starts, so the object may go once the server is running.
  ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  // Removes the variable; an earlier value is not restored.
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Kept as a pointer, so the name must outlive the object; the callers pass string literals.
  const char* name_;
};

// Keeps empty lines, and a last line without a newline; a newline at the very end adds no extra
// line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ServerOperatorTest : public NetTest {
 protected:
  void WriteConfig(const std::string& text) { std::ofstream(configPath_) << text; }
  void ClearLog() { std::ofstream(logPath_, std::ios::trunc); }
};

// A known section misspelt, for a warning at start.
const char* const kMisspeltConfig =
    "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliasses]\n0003=data/one.zdb\n"
    "[Aliases]\n0001=data/one.zdb\n";

TEST_F(ServerOperatorTest, CheckConfigNamesEachProblemAndExits) {
  std::ofstream(dir_ + "/notes.txt") << "Not a database.\n";
  // The rows also fix what is not reported: keys in an unknown section go unmentioned, as
  // Level=debug under [Logging], and a name close to no known one gets no suggestion, as Host.
  // Section and key names match in any case, as the second row shows.
  struct Case {
    std::string ini;
    int status;
    std::vector<std::string> lines;  // without the file's path in front
  } cases[] = {
      {"[Server]\nName=ACC\nPort=0\n[Aliases]\n0001=data/one.zdb\n; comment\n", 0, {}},
      {"[server]\nname=ACC\n[ALIASES]\n0001=data/one.zdb\n", 0, {}},
      {kMisspeltConfig, 2, {"[Aliasses]: unknown section; did you mean [Aliases]?"}},
      {"[Sever]\nName=ACC\n[Logging]\nLevel=debug\n",
       2,
       {"[Sever]: unknown section; did you mean [Server]?", "[Logging]: unknown section"}},
      {"[Server]\nNmae=ACC\nLisen=127.0.0.1\nProt=1\nHost=x\n",
       2,
       {"[Server] Nmae: unknown key; did you mean Name?",
        "[Server] Lisen: unknown key; did you mean Listen?",
        "[Server] Prot: unknown key; did you mean Port?", "[Server] Host: unknown key"}},
      {"[Aliases]\n0001=data/one.zdb\n0002=notes.txt\n0003=data/gone.zdb\n0004=\n",
       2,
       {"[Aliases] 0002: not a Zelvan database: " + dir_ + "/notes.txt",
        "[Aliases] 0003: no such file: " + dir_ + "/data/gone.zdb",
        "[Aliases] 0004: no database file given"}},
      {"Name=ACC\n[Server\n[Aliases]\n0001 data/one.zdb\n",
       2,
       {"line 1: not a [section], key=value or ;comment: Name=ACC",
        "line 2: not a [section], key=value or ;comment: [Server",
        "line 4: not a [section], key=value or ;comment: 0001 data/one.zdb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteConfig(c.ini);
    std::string out;
    EXPECT_EQ(RunServer({"--config", configPath_, "--check-config"}, logPath_, &out), c.status);
    // Each problem has a line with the path in front, in the order of the file, then comes a
    // closing line: two problems end in ": 2 problem(s)", none gives ": ok". Comparing the whole
    // output also catches extra lines.
    std::string expected;
    for (const std::string& line : c.lines) expected += configPath_ + ": " + line + "\n";
    expected += configPath_ + (c.lines.empty() ? ": ok\n"
                                               : ": " + std::to_string(c.lines.size()) + " problem(s)\n");
    EXPECT_EQ(out, expected);
  }
  // Files the server cannot read: the path once, then the reason.
  WriteConfig("[Server]\nPort=70000\n");
  const std::string missing = dir_ + "/none.ini";
  // Two failures that end the check at once: a value out of range (70000 is above 65535) and a
  // file that is not there. Both go to the log and leave stdout empty, unlike the problems above.
  for (const auto& [path, line] :
       {std::pair{configPath_, configPath_ + ": [Server] Port is not a port number: 70000"},
        std::pair{missing, "cannot read " + missing + ": No such file or directory"}}) {
    ClearLog();
    std::string out;
    EXPECT_EQ(RunServer({"--config", path, "--check-config"}, logPath_, &out), 2);
    EXPECT_EQ(out, "");
    // The testing server's own warning aside, one line.
    std::vector<std::string> lines = LinesOf(ServerLog());
    std::erase_if(lines, [](const std::string& l) { return l.find(" built with fault injection") != std::string::npos; });
    ASSERT_EQ(lines.size(), 1u) << ServerLog();
    EXPECT_TRUE(lines[0].ends_with(" ERROR " + line)) << lines[0];
  }
}

// Without --config: zelvan-server.ini beside the program when there is one,
// else the installed configuration.
TEST_F(ServerOperatorTest, WithoutConfigTheFileBesideTheProgramOrTheInstalledOne) {
  const std::string folder = dir_ + "/bin";
  const std::string program = folder + "/zelvan-server";
  std::filesystem::create_directories(folder);
  std::error_code linked;
  // A hard link gives the program a path of its own in this folder, with no target to be resolved
  // to. It fails across file systems; the error_code keeps that from throwing, and a copy is made
  // instead.
  std::filesystem::create_hard_link(ZELVAN_INSTALLED_SERVER_PATH, program, linked);
  if (linked) std::filesystem::copy_file(ZELVAN_INSTALLED_SERVER_PATH, program);
  std::string out;
  const bool installedThere = std::filesystem::exists(ZELVAN_INSTALLED_CONFIG);
  // Where an installed configuration exists, the outcome would depend on its contents, so this
  // half is skipped.
  if (!installedThere) {
    EXPECT_EQ(RunProgram(program, {"--check-config"}, logPath_, &out), 2);
    EXPECT_TRUE(LogShows(" ERROR cannot read " + std::string(ZELVAN_INSTALLED_CONFIG) +
                         ": No such file or directory$"))
        << ServerLog();
  }
  // Written after the half above, which needs the program to have no such file beside it.
  std::ofstream(folder + "/zelvan-server.ini") << "[Server]\nName=ACC\n";
  EXPECT_EQ(RunProgram(program, {"--check-config"}, logPath_, &out), 0);
  EXPECT_EQ(out, folder + "/zelvan-server.ini: ok\n");
}

TEST_F(ServerOperatorTest, LogLinesCarryTimeAndLevelAndGrpcLinesToo) {
  WriteConfig(kMisspeltConfig);
  StartServer();
  Connect();
  // A second server on the same port: gRPC's own error, then ours.
  std::string out;
  // Must run while the first server holds the port. It writes to the same log and exits with 1,
  // where a bad configuration gives 2.
  EXPECT_EQ(RunServer({"--config", configPath_, "--port", std::to_string(server().port())}, logPath_,
                      &out),
            1);
  EXPECT_EQ(server().Stop(), 0);

  const std::string log = ServerLog();
  // Matched against whole lines: a UTC time to the second, one of five levels, then the text. A
  // gRPC line left in its own form would fail.
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (TRACE|DEBUG|INFO|WARN|ERROR) \S.*)");
  for (const std::string& l : LinesOf(log)) EXPECT_TRUE(std::regex_match(l, line)) << l;
  // With multiline, ^ and $ match at each line of the log rather than just at its two ends.
  for (const std::string& pattern : std::vector<std::string>{
           "WARN " + configPath_ + R"(: \[Aliasses\]: unknown section; did you mean \[Aliases\]\?$)",
        R"(INFO connected ipv4:127\.0\.0\.1:)", R"(ERROR grpc: .*Address already in use)",
        R"(ERROR cannot listen on 127\.0\.0\.1:)", R"(INFO stopped$)"})
    EXPECT_TRUE(std::regex_search(log, std::regex(pattern, std::regex::multiline))) << pattern << "\n"
                                                                                     << log;
}

TEST_F(ServerOperatorTest, UnderTheJournalAPriorityTakesThePlaceOfTimeAndLevel) {
  WriteConfig(kMisspeltConfig);
  // The file has to exist for stat to give its device and inode before the server starts.
  std::ofstream(logPath_).close();
  struct stat log {};
  ASSERT_EQ(stat(logPath_.c_str(), &log), 0);
  {
    // systemd sets JOURNAL_STREAM to device:inode of the stream it connects to the journal. Giving
    // the log file's own numbers makes the server take its output for the journal's.
    ScopedEnv journal("JOURNAL_STREAM", std::to_string(log.st_dev) + ":" + std::to_string(log.st_ino));
    StartServer();
  }
  Connect();
  EXPECT_TRUE(LogShows(R"(^<6>disconnected ipv4:)")) << ServerLog();
  EXPECT_EQ(server().Stop(), 0);
  const std::vector<std::string> lines = LinesOf(ServerLog());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "<4>" + configPath_ + ": [Aliasses]: unknown section; did you mean [Aliases]?"),
            lines.end());
  // Priorities 3, 4, 6 and 7 are syslog's error, warning, info and debug. The next character may
  // be neither a digit nor <, which rules out a time or a second priority.
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, std::regex("<[3467]>[^<0-9].*"))) << l;
}

TEST_F(ServerOperatorTest, LogLevelDropsTheLinesBelowIt) {
  WriteConfig(kMisspeltConfig);
  struct Case {
    const char* level;
    const char* shown;
    const char* hidden;  // nullptr: nothing
  } cases[] = {
      {"warn", R"(^\S+ WARN .*\[Aliasses\])", R"( INFO )"},
      {"ERROR", R"(^\S+ ERROR grpc: )", R"( WARN )"},
      // The server's own events; gRPC's own workings only at trace.
      {"debug", R"(^\S+ DEBUG alias 0001: .*/data/one\.zdb$)", R"( (DEBUG|TRACE) grpc: )"},
      {"trace", R"(^\S+ TRACE grpc: )", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ClearLog();
    StartServer({"--log-level", c.level});
    Connect();
    std::string out;
    // The port is taken, so this second server adds the ERROR lines that the error level must
    // still show.
    RunServer({"--config", configPath_, "--port", std::to_string(server().port()), "--log-level",
               c.level},
              logPath_, &out);
    EXPECT_EQ(server().Stop(), 0);
    const std::string log = ServerLog();
    EXPECT_TRUE(std::regex_search(log, std::regex(c.shown, std::regex::multiline))) << log;
    if (c.hidden) {
      EXPECT_FALSE(std::regex_search(log, std::regex(c.hidden, std::regex::multiline))) << log;
    }
  }
  // Usage errors exit with 2, as the configuration check does.
  std::string out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--config", configPath_, "--log-level", "loud"},
        {"--config", configPath_, "--port", "70000"},
        {"--config", configPath_, "--bogus"}})
    EXPECT_EQ(RunServer(args, logPath_, &out), 2) << args.back();
}

TEST_F(ServerOperatorTest, SighupServesTheAliasesTheFileNowLists) {
  StartServer();
  const Client before = Connect("0001");
  // 0002 stays, 0001 goes and 0003 comes, hence 2 aliases served and 2 changes. 0003 names the
  // file that 0001 had, and still counts as added: aliases are compared by name.
  WriteConfig("[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n0002=data/two.zdb\n"
              "0003=data/one.zdb\n");
  // kill tells just that the signal was sent. The log lines checked next show that the server has
  // read the file, which the new session below relies on.
  ASSERT_EQ(kill(server().pid(), SIGHUP), 0);
  EXPECT_TRUE(LogShows(R"(INFO SIGHUP: 2 alias\(es\) served, 2 change\(s\)$)")) << ServerLog();
  EXPECT_TRUE(LogShows(R"(INFO SIGHUP: alias 0001 removed \(was .*/data/one.zdb\)$)"));
  EXPECT_TRUE(LogShows(R"(INFO SIGHUP: alias 0003 added: .*/data/one.zdb$)"));

  // The session that had 0001 open goes on; a new one cannot open it.
  std::vector<std::string> tables;
  EXPECT_EQ(before->ListTables(before.db, &tables), kOk);
  const Client after = Connect("0002");
  DatabaseId db = 0;
  EXPECT_EQ(after->OpenDatabase("0001", &db), kErrNoSuchAlias);
  EXPECT_EQ(after->OpenDatabase("0003", &db), kOk);

  // An unreadable file changes nothing.
  WriteConfig("[Server]\nPort=70000\n");
  ASSERT_EQ(kill(server().pid(), SIGHUP), 0);
  EXPECT_TRUE(LogShows(R"(ERROR SIGHUP: .*still serving the aliases read before$)")) << ServerLog();
  // This alias comes from the earlier file; the one just written lists none.
  EXPECT_EQ(after->OpenDatabase("0003", &db), kOk);
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_TRUE(LogShows(R"(^\S+ INFO stopping on SIGTERM)")) << ServerLog();
}

TEST_F(ServerOperatorTest, SighupWarnsOfWhatTheStartWouldWarnOf) {
  StartServer();
  WriteConfig(std::string(kMisspeltConfig) + "0002 data/two.zdb\n");
  ASSERT_EQ(kill(server().pid(), SIGHUP), 0);
  EXPECT_TRUE(LogShows(R"(INFO SIGHUP: 1 alias\(es\) served, 1 change\(s\)$)")) << ServerLog();
  EXPECT_TRUE(LogShows(" WARN SIGHUP: " + configPath_ +
                       R"(: \[Aliasses\]: unknown section; did you mean \[Aliases\]\?$)"))
      << ServerLog();
  EXPECT_TRUE(LogShows(" WARN SIGHUP: " + configPath_ +
                       R"(: line 8: not a \[section\], key=value or ;comment: 0002 data/two.zdb$)"))
      << ServerLog();
  EXPECT_EQ(server().Stop(), 0);
}

TEST_F(ServerOperatorTest, ReadinessIsNotifiedOnceListening) {
  const std::string socketPath = dir_ + "/notify";
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator; the zeroed address and the byte left over provide it.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  // Bound before the server starts, so that the message finds a receiver; it waits in the socket
  // until read.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  {
    ScopedEnv notify("NOTIFY_SOCKET", socketPath);
    StartServer();
  }
  pollfd p{fd, POLLIN, 0};
  // Waits at most 10 seconds, so a missing message fails the test rather than hanging it.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  char message[256] = {};
  const ssize_t n = recv(fd, message, sizeof message - 1, 0);
  close(fd);
  EXPECT_EQ(std::string(message, n > 0 ? n : 0), "READY=1");
  Connect();
}

TEST_F(ServerOperatorTest, PortZeroInTheFileMeansAFreePortAsOnTheCommandLine) {
  WriteConfig("[Server]\nName=ACC\nListen=127.0.0.1\nPort=0\n[Aliases]\n0001=data/one.zdb\n");
  // Without --port the file's Port=0 decides. port() must then give a port that is neither 0 nor
  // the default, so Port=0 is not taken for a missing Port.
  server_ = std::make_unique<ServerProcess>(configPath_, logPath_, -1);  // no --port
  EXPECT_NE(server().port(), 0);
  EXPECT_NE(server().port(), wire::kDefaultPort);
  EXPECT_EQ(Connect()->Handshake("ACC"), kOk);
}

}  // namespace
}  // namespace ff::net_test
