// The updater as the operator runs it: a program folder holding a link to
// zelvan-updater, its Vezedovo.ini and zelvan-server.ini (the single-user
// engine reads both from the program's own folder), and the press run as
// a child process `zelvan-updater --cli ...`.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measure.h"

namespace bench {

class PressProgram {
 public:
  // `database`: the file (or PostgreSQL URI) `alias` names; `host` empty
  // for single-user, else NAME's host for TCP/IP (whose server's own
  // configuration names the alias's file).
  PressProgram(const std::filesystem::path& dir, const std::string& updater,
               const std::string& database, const std::string& host = "",
               const std::string& alias = "0001")
      : dir_(dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "data");
    program_ = (dir_ / "zelvan-updater").string();
    // The program finds its folder through /proc/self/exe, which resolves
    // symbolic links: a hard link (or a copy) stands in the folder.
    std::error_code linkFailed;
    fs::create_hard_link(updater, program_, linkFailed);
    if (linkFailed) fs::copy_file(updater, program_);
    std::ofstream(dir_ / "Vezedovo.ini")
        << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=" << (host.empty() ? "127.0.0.1" : host)
        << "\nAliasName=" << alias << "\nProtocol=" << (host.empty() ? "LOCAL" : "TCPIP") << "\n";
    std::ofstream(dir_ / "zelvan-server.ini")
        << "[Server]\nName=ACC\nBackupDir=backups\n[Aliases]\n"
        << alias << "=" << database << "\n";
  }

  // Where the press's log (stdout and stderr) of the last run is.
  std::string logFile() const { return (dir_ / "press.log").string(); }

  // Starts `zelvan-updater --cli OPTIONS` (with NAME=VALUE settings added
  // to its environment), the backups of earlier runs removed first.
  Child Start(const std::vector<std::string>& options,
              const std::vector<std::string>& environment = {}) const {
    std::filesystem::remove_all(dir_ / "backups");
    std::vector<std::string> argv = {program_, "--cli"};
    argv.insert(argv.end(), options.begin(), options.end());
    return StartProcess(argv,
                        {.output = logFile(), .dir = dir_.string(), .environment = environment});
  }

  // Waits for a press Start began; throws unless it exited 0.
  ProcessRun Wait(const Child& child) const {
    const ProcessRun run = WaitProcess(child);
    if (run.status != 0)
      throw std::runtime_error("the press exited with " + std::to_string(run.status) + "; see " +
                               logFile());
    return run;
  }

  ProcessRun Press(const std::vector<std::string>& options) const { return Wait(Start(options)); }

  // The lines the last run printed.
  std::vector<std::string> Log() const {
    std::ifstream in(logFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string program_;
};

// The program `name` on PATH, or "" when there is none.
inline std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find(':', start), rest.size());
    const std::string candidate = rest.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace bench
