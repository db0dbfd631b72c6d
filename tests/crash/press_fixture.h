// Presses of copies of one 4.00 sample by real processes: zelvan-updater
// --cli and crash_press (a press that crashes or stops itself at a chosen
// service call), single-user and over TCP/IP against a real zelvan-server
// on 127.0.0.1.
//
// Two program folders, "local" (single-user) and "tcp", each with its own
// copies of the sample, one file per alias (data/ALIAS.zdb). The server
// serves the tcp folder's copies; the local folder also reaches them, as
// alias "tcp-ALIAS", to press a file the server serves.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ff/server/server_process.h"

namespace zelvan::crash_test {

enum class Protocol { SingleUser, TcpIp };
const char* Name(Protocol protocol);
inline void PrintTo(Protocol protocol, std::ostream* out) { *out << Name(protocol); }

struct Outcome {
  int status = -1;  // exit status, -1 when ended by a signal
  std::string out, err;
};

// A program running in the background, its stdout on a pipe.
class Child {
 public:
  Child(const std::string& path, const std::vector<std::string>& args, std::string errPath);
  ~Child();  // kills it when still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads its stdout until `text` shows up; false when it ended first.
  bool WaitForOutput(const std::string& text);
  // Waits until it stops itself (SIGSTOP); false when it ended instead.
  bool WaitStopped();
  void Signal(int signal);
  // Reads the rest of its output and waits for its end.
  Outcome Finish();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string errPath_, out_;
};

class PressTest : public ::testing::Test {
 protected:
  PressTest();
  ~PressTest() override;

  // Copies the sample to data/ALIAS.zdb of both folders for each alias and
  // writes both folders' zelvan-server.ini. Before StartServer.
  void UseAliases(const std::vector<std::string>& aliases);
  void StartServer(int port = 0);
  ff::server::ServerProcess& server() { return *server_; }
  std::string ServerLog() const;
  // A fresh zelvan-updater press of `alias` finishes at 4.45 with the
  // normal log from the release the file holds, the file equals
  // `reference` (a Dump) and, single-user, no lock file is left.
  void ExpectFreshPressFinishes(Protocol protocol, const std::string& alias,
                                const std::string& reference);

  std::string Folder(Protocol protocol) const;
  std::string Database(Protocol protocol, const std::string& alias) const;

  // zelvan-updater --cli of the protocol's folder on `alias` (over TCP/IP at
  // the running server), to its end.
  Outcome Press(Protocol protocol, const std::string& alias,
                const std::vector<std::string>& extra = {});
  std::unique_ptr<Child> StartPress(Protocol protocol, const std::string& alias,
                                    const std::vector<std::string>& extra = {});
  // crash_press with `plan` (--trace, --kill-after CALL#K, ...).
  Outcome CrashPress(Protocol protocol, const std::string& alias,
                     const std::vector<std::string>& plan);
  std::unique_ptr<Child> StartCrashPress(Protocol protocol, const std::string& alias,
                                         const std::vector<std::string>& plan);

  // Every table and index of the file and every row in row order (the
  // engine's catalog with the dictionaries included, and the press history
  // but for when each step ran), as text.
  static std::string Dump(const std::string& path);
  // VLA_VER of the first owner row.
  static std::string Release(const std::string& path);
  // "-lock" files left in the folder's data/.
  std::vector<std::string> LockFiles(Protocol protocol) const;

 private:
  std::vector<std::string> Args(Protocol protocol, const std::string& alias) const;
  std::string NextErrPath();

  std::string dir_, sample_;
  std::unique_ptr<ff::server::ServerProcess> server_;
  int runs_ = 0;
};

}  // namespace zelvan::crash_test
