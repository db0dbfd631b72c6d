// A program left running in the background, its output read as it comes,
// to be killed mid-way; the files a process holds open; the files in a
// folder; and a file's text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelvan::testing {

// A program running with its stdout read as it comes; killed (SIGKILL) if
// still running at the end.
class Running {
 public:
  // `environment`: NAME=VALUE settings added for the program.
  Running(const std::string& path, const std::vector<std::string>& args,
          const std::string& errPath, const std::vector<std::string>& environment = {});
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  pid_t pid() const { return pid_; }
  // Reads until `text` shows up in the output; false when the program ends
  // or `timeout` passes first.
  bool WaitFor(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(300));
  const std::string& out() const { return out_; }
  // SIGSTOP: it stays where it is, holding what it holds, until killed.
  void Freeze();
  // Sends `signal` (SIGINT, SIGTERM...) and returns at once.
  void Signal(int signal);
  // SIGKILL, as a crash or a power cut would end it; waits for the end.
  void Kill();
  // Reads to the end and returns the exit status (-1 if killed).
  int Wait();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
};

// The files a process has open that lie in `folder` (links of /proc/PID/fd;
// an unlinked file shows " (deleted)").
std::vector<std::string> OpenFilesIn(pid_t pid, const std::string& folder);

// The files below `folder`, with their sizes and times.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> FilesUnder(
    const std::string& folder);

// The whole text of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Waits until the file at `path` holds `text` (a log a running program
// appends to); false when `timeout` passes first.
bool WaitForFileText(const std::string& path, const std::string& text,
                     std::chrono::seconds timeout = std::chrono::seconds(120));

}  // namespace zelvan::testing
