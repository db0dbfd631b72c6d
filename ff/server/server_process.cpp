/*
 * Starts programs with stdout on a pipe and stderr appended to a log file, and runs the server
 * either as a process that lives with its object or once to its end. The constructor waits for the
 * server's first output line, which carries the port really bound, so a constructed object has a
 * server that listens. Stop and Kill send their signal and then reap the child through Wait.
 */
#include "ff/server/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace ff::server {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kRunTimeout = std::chrono::seconds(3600);

// A child ended by a signal gives -1, which no exit code (0 to 255) can equal.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

pid_t Spawn(const std::string& path, const std::vector<std::string>& args,
            const std::string& logPath, int* stdoutFd) {
  std::vector<std::string> all = {path};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of `all`, which must not change until posix_spawn
  // returns.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 lacks the flag and
  // survives as its stdout.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end, reading would never meet the end of the output.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start " + all[0]);
  }
  *stdoutFd = pipeFds[0];
  return pid;
}

// Returns what has arrived once `stop` is seen, the time is up, or the output ends or fails, so
// the caller must check the text. It may run past `stop`. The deadline covers the whole call: with
// 12 of 30 seconds gone, poll waits 18000 ms at most.
std::string ReadUntil(int fd, const std::string& stop, std::chrono::seconds timeout) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out.find(stop) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

ServerProcess::ServerProcess(const std::string& config, const std::string& logPath, int port,
                             std::vector<std::string> extraArgs, int descriptorLimit) {
  std::vector<std::string> args = {"--config", config};
  if (port >= 0) args.insert(args.end(), {"--port", std::to_string(port)});
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  if (descriptorLimit > 0) {
    // prlimit sets the limit and becomes the server (same process).
    const std::string limit = std::to_string(descriptorLimit);
    // Goes in front of --config, so prlimit takes its own option first and the rest as the command
    // to run.
    args.insert(args.begin(), {"--nofile=" + limit + ":" + limit, ZELVAN_SERVER_PATH});
    pid_ = Spawn("/usr/bin/prlimit", args, logPath, &stdoutFd_);
  } else {
    pid_ = Spawn(ZELVAN_SERVER_PATH, args, logPath, &stdoutFd_);
  }
  const std::string out = ReadUntil(stdoutFd_, "\n", kStartTimeout);
  const std::string prefix = "listening on 127.0.0.1:";
  // Also taken when the server exits early and the output is empty. The destructor does not run
  // after a throwing constructor, so the child is reaped here.
  if (out.rfind(prefix, 0) != 0) {
    Kill();
    throw std::runtime_error("zelvan-server did not start: \"" + out + "\"");
  }
  // stoi stops at the newline: "40123\n" gives 40123.
  port_ = std::stoi(out.substr(prefix.size()));
}

ServerProcess::~ServerProcess() {
  if (running()) Kill();
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

int ServerProcess::Stop() {
  kill(pid_, SIGTERM);
  return Wait();
}

void ServerProcess::Kill() {
  kill(pid_, SIGKILL);
  Wait();
}

int ServerProcess::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return ExitStatus(status);
}

int RunProgram(const std::string& path, const std::vector<std::string>& args,
               const std::string& logPath, std::string* out) {
  int fd = -1;
  const pid_t pid = Spawn(path, args, logPath, &fd);
  *out = ReadUntil(fd, std::string(1, '\0'), kRunTimeout);  // to the end of its output
  close(fd);
  int status = 0;
  // Waiting comes after reading, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  return ExitStatus(status);
}

int RunServer(const std::vector<std::string>& args, const std::string& logPath, std::string* out) {
  return RunProgram(ZELVAN_SERVER_PATH, args, logPath, out);
}

}  // namespace ff::server
