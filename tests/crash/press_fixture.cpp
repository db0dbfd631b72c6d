/*
 * Builds two program folders in one temporary directory, starts the updater or the crashing helper
 * in them as child processes, and turns the resulting database files into text that tests can
 * compare. The two starters assemble arguments and hand back a running child; the blocking
 * variants start one and finish it at once. A child gathers its stdout in memory and its stderr in
 * a file of its own, and it is reaped exactly once. Aliases must be laid out before the server
 * starts, and the server must run before a TCP/IP press.
 */
#include "tests/crash/press_fixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "tests/migration/normal_log.h"
#include "tools/sample/sample.h"

namespace zelvan::crash_test {
namespace {

namespace fs = std::filesystem;
using ff::server::ReadUntil;

// Handed afresh to each ReadUntil call, so it applies to one wait and not to a child's whole run.
constexpr auto kRunLimit = std::chrono::seconds(120);
// The columns of the press history that tell when a step ran: the only
// ones that differ between two presses of the same file.
const std::set<std::string> kWhen = {"started", "ended", "duration_ms"};
constexpr std::int64_t kSampleRows = 100;

// A missing or unreadable file gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is on file before a
// program started next reads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

std::string LogText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

const char* Name(Protocol protocol) {
  return protocol == Protocol::SingleUser ? "single-user" : "TCP/IP";
}

Child::Child(const std::string& path, const std::vector<std::string>& args, std::string errPath)
    : errPath_(std::move(errPath)) {
  pid_ = ff::server::Spawn(path, args, errPath_, &fd_);
}

// A pid_ of -1 means the child was already reaped, and its number may belong to another process by
// now. SIGKILL also ends a stopped child, and waitpid returns only once it is gone, so whoever
// resets a Child can rely on its end.
Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

bool Child::WaitForOutput(const std::string& text) {
  // Output read earlier stays in out_, so text that came along with a previous wait is found
  // without reading again.
  if (out_.find(text) != std::string::npos) return true;
  out_ += ReadUntil(fd_, text, kRunLimit);
  return out_.find(text) != std::string::npos;
}

bool Child::WaitStopped() {
  int status = 0;
  // WUNTRACED makes waitpid report a stop as well as an end. If the child ended, this call has
  // reaped it and its exit status is dropped: a later Finish leaves status at -1.
  if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  pid_ = -1;  // it ended
  return false;
}

// Only for a child not yet reaped: kill takes a pid of -1 as every process the caller may signal.
void Child::Signal(int signal) { kill(pid_, signal); }

Outcome Child::Finish() {
  Outcome outcome;
  // Reading comes before waitpid because a child blocked on a full pipe would never exit. The
  // count-and-character constructor is needed to get a string of one NUL; "\0" alone would give an
  // empty one.
  out_ += ReadUntil(fd_, std::string(1, '\0'), kRunLimit);  // to the end of its output
  int status = 0;
  if (pid_ > 0) {
    waitpid(pid_, &status, 0);
    pid_ = -1;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  outcome.out = out_;
  // Read after the wait, when the child can add nothing more.
  outcome.err = ReadFile(errPath_);
  return outcome;
}

PressTest::PressTest() {
  std::string pattern = (fs::temp_directory_path() / "zelvan-crash-XXXXXX").string();
  // mkdtemp replaces the X's in place, hence the writable string. The trailing slash matters,
  // since paths are built by plain concatenation.
  dir_ = std::string(mkdtemp(pattern.data())) + "/";
  sample_ = dir_ + "sample.zdb";
  sample::CreateSample4_00(sample_, {.rows = kSampleRows});
  for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp}) {
    const std::string folder = Folder(protocol);
    fs::create_directories(folder + "data");
    fs::copy_file(ZELVAN_UPDATER_PATH, folder + "zelvan-updater");
    WriteFile(folder + "Vezedovo.ini",
              std::string("[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=127.0.0.1\n"
                          "AliasName=0001\nProtocol=") +
                  (protocol == Protocol::SingleUser ? "LOCAL" : "TCPIP") + "\n");
  }
}

PressTest::~PressTest() {
  server_.reset();
  if (HasFailure()) std::cerr << "server log:\n" << ServerLog();
  // With an error code remove_all reports failure there and does not throw out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// For alias p0 the local file lists p0=data/p0.zdb and tcp-p0=../tcp/data/p0.zdb, the tcp file
// only p0=data/p0.zdb. copy_file throws when its target exists, so an alias can be laid out once
// per test.
void PressTest::UseAliases(const std::vector<std::string>& aliases) {
  std::string local = "[Server]\nName=ACC\n[Aliases]\n", tcp = local;
  for (const std::string& alias : aliases) {
    for (Protocol protocol : {Protocol::SingleUser, Protocol::TcpIp})
      fs::copy_file(sample_, Database(protocol, alias));
    local += alias + "=data/" + alias + ".zdb\ntcp-" + alias + "=../tcp/data/" + alias + ".zdb\n";
    tcp += alias + "=data/" + alias + ".zdb\n";
  }
  WriteFile(Folder(Protocol::SingleUser) + "zelvan-server.ini", local);
  WriteFile(Folder(Protocol::TcpIp) + "zelvan-server.ini", tcp);
}

void PressTest::StartServer(int port) {
  // Drops the old server first; assigning alone would construct the new one while the old still
  // ran on the same files.
  server_.reset();
  server_ = std::make_unique<ff::server::ServerProcess>(
      Folder(Protocol::TcpIp) + "zelvan-server.ini", dir_ + "server.log", port);
}

std::string PressTest::ServerLog() const { return ReadFile(dir_ + "server.log"); }

void PressTest::ExpectFreshPressFinishes(Protocol protocol, const std::string& alias,
                                         const std::string& reference) {
  // The release is read before the press moves it: a file left at 4.20 by a crash must log a press
  // from 4.20.
  const std::string file = Database(protocol, alias), held = Release(file);
  const Outcome fresh = Press(protocol, alias);
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.out, LogText(testing::NormalPressLog(held, held, "4.45"))) << "from " << held;
  EXPECT_EQ(Release(file), "4.45");
  // Compared inside EXPECT_TRUE so that a failure does not print two whole dumps.
  EXPECT_TRUE(Dump(file) == reference) << "the file differs from a clean press";
  if (protocol == Protocol::SingleUser) {
    EXPECT_EQ(LockFiles(protocol), std::vector<std::string>{});
  }
}

std::string PressTest::Folder(Protocol protocol) const {
  return dir_ + (protocol == Protocol::SingleUser ? "local/" : "tcp/");
}

std::string PressTest::Database(Protocol protocol, const std::string& alias) const {
  return Folder(protocol) + "data/" + alias + ".zdb";
}

std::vector<std::string> PressTest::Args(Protocol protocol, const std::string& alias) const {
  std::vector<std::string> args = {"--alias", alias};
  if (protocol == Protocol::TcpIp)
    args.insert(args.end(), {"--server", "ACC@" + server_->address()});
  return args;
}

// Each child gets its own file (stderr-1.txt, stderr-2.txt), so a press started beside a running
// one does not overwrite its stderr.
std::string PressTest::NextErrPath() { return dir_ + "stderr-" + std::to_string(++runs_) + ".txt"; }

Outcome PressTest::Press(Protocol protocol, const std::string& alias,
                         const std::vector<std::string>& extra) {
  return StartPress(protocol, alias, extra)->Finish();
}

std::unique_ptr<Child> PressTest::StartPress(Protocol protocol, const std::string& alias,
                                             const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--cli"};
  for (const auto& part : {Args(protocol, alias), extra})
    args.insert(args.end(), part.begin(), part.end());
  return std::make_unique<Child>(Folder(protocol) + "zelvan-updater", args, NextErrPath());
}

Outcome PressTest::CrashPress(Protocol protocol, const std::string& alias,
                              const std::vector<std::string>& plan) {
  return StartCrashPress(protocol, alias, plan)->Finish();
}

std::unique_ptr<Child> PressTest::StartCrashPress(Protocol protocol, const std::string& alias,
                                                  const std::vector<std::string>& plan) {
  std::vector<std::string> args = {Folder(protocol)};
  for (const auto& part : {Args(protocol, alias), plan})
    args.insert(args.end(), part.begin(), part.end());
  return std::make_unique<Child>(CRASH_PRESS_PATH, args, NextErrPath());
}

std::string PressTest::Dump(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  std::string text;
  std::vector<std::string> tables;
  // The underscore is escaped because LIKE takes it as any one character; SQLite's own objects are
  // left out. The fixed order makes dumps of two files comparable.
  SQLite::Statement schema(db,
                           "SELECT type, name, sql FROM sqlite_master "
                           "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name");
  while (schema.executeStep()) {
    const std::string type = schema.getColumn(0).getString(),
                      name = schema.getColumn(1).getString();
    text += type + " " + name + ": " + schema.getColumn(2).getString() + "\n";
    if (type == "table") tables.push_back(name);
  }
  for (const std::string& table : tables) {
    SQLite::Statement rows(db, "SELECT * FROM " + Quote(table) + " ORDER BY rowid");
    while (rows.executeStep()) {
      text += table;
      for (int i = 0; i < rows.getColumnCount(); ++i) {
        // Skipped in the history table alone; a column of the same name elsewhere still counts.
        if (table == "$history" && kWhen.count(rows.getColumnName(i))) continue;
        const SQLite::Column value = rows.getColumn(i);
        // The type number keeps equal-looking values apart: integer 1 gives |1:1, text '1' gives
        // |3:1. Blobs are taken by length, so NUL bytes inside them count.
        text += "|" + std::to_string(value.getType()) + ":" +
                (value.isBlob() ? std::string(static_cast<const char*>(value.getBlob()),
                                              static_cast<std::size_t>(value.getBytes()))
                                : value.getString());
      }
      text += "\n";
    }
  }
  return text;
}

std::string PressTest::Release(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  SQLite::Statement owner(db, "SELECT \"VLA_VER\" FROM \"VLA0000\" ORDER BY rowid LIMIT 1");
  // A table without rows gives an empty string.
  return owner.executeStep() ? owner.getColumn(0).getString() : std::string();
}

std::vector<std::string> PressTest::LockFiles(Protocol protocol) const {
  std::vector<std::string> locks;
  for (const auto& entry : fs::directory_iterator(Folder(protocol) + "data"))
    if (entry.path().string().ends_with("-lock")) locks.push_back(entry.path().filename());
  return locks;
}

}  // namespace zelvan::crash_test
