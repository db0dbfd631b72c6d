/*
 * Starts a child program with its stdout on a pipe and its stderr in a file, and collects the
 * piped text in `out_`. WaitFor and Wait both drain that one pipe into `out_`, so text read by one
 * is still there for the other. Wait also reaps the child and sets `pid_` back to -1, which tells
 * the destructor that nothing is left to kill. The free functions look from outside: at a
 * process's open descriptors through /proc, at a folder's entries, and at a file polled until a
 * text appears.
 */
#include "tests/support/running.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zelvan::testing {
namespace fs = std::filesystem;

Running::Running(const std::string& path, const std::vector<std::string>& args,
                 const std::string& errPath, const std::vector<std::string>& environment) {
  // Everything the child needs is made before the fork: the test process
  // may run threads of its own.
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Names are compared with their '=' included: a setting PATH=/x replaces the inherited
  // PATH=/bin, but leaves PATHS=1 alone.
  const auto replaced = [&](const std::string& entry) {
    for (const std::string& setting : environment)
      if (entry.substr(0, entry.find('=') + 1) == setting.substr(0, setting.find('=') + 1))
        return true;
    return false;
  };
  for (char** each = environ; *each; ++each)
    if (!replaced(*each)) envp.push_back(*each);
  for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);
  // O_CLOEXEC here and on the pipe closes these descriptors at exec. The dup2 copies do not carry
  // the flag, so stdout and stderr stay open in the program.
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int fds[2];
  if (err < 0 || pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot start " + path);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; Wait then returns 127.
    _exit(127);
  }
  close(err);
  // While the parent held this write end, read would never report the end of the output and Wait
  // would hang.
  close(fds[1]);
  if (pid_ < 0) throw std::runtime_error("cannot start " + path);
  fd_ = fds[0];
}

Running::~Running() {
  if (pid_ > 0) Kill();
  if (fd_ >= 0) close(fd_);
}

bool Running::WaitFor(const std::string& text, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    // The check on `left` comes first because a negative timeout makes poll wait without limit.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void Running::Freeze() {
  kill(pid_, SIGSTOP);
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child too, so the stop has taken effect when
  // Freeze returns.
  waitpid(pid_, &status, WUNTRACED);
}

void Running::Signal(int signal) { kill(pid_, signal); }

void Running::Kill() {
  kill(pid_, SIGKILL);
  Wait();
}

int Running::Wait() {
  char buffer[4096];
  // Draining comes before waitpid: a child blocked on a full pipe could not exit.
  for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
    out_.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> OpenFilesIn(pid_t pid, const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    // A descriptor closed between the listing and this read sets `ec` and is skipped.
    if (!ec && target.starts_with(folder)) files.push_back(target);
  }
  return files;
}

std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> FilesUnder(
    const std::string& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                    entry.last_write_time()};
  return files;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForFileText(const std::string& path, const std::string& text,
                     std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A file not there yet reads as empty, so the wait covers its creation too. The text is looked
  // for before the clock is checked, so even a zero timeout gets one look.
  while (ReadFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace zelvan::testing
