// A zelvan-server child process started from the built binary, listening
// on 127.0.0.1: for the tests and benchmarks that need a real server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ff::server {

class ServerProcess {
 public:
  // Starts the server with `config` and `extraArgs`, its stderr appended to
  // `logPath`, and waits until it listens. Port 0 lets the server pick one;
  // a negative port leaves it to the configuration. A `descriptorLimit`
  // above 0 is the server's RLIMIT_NOFILE, soft and hard (through prlimit).
  ServerProcess(const std::string& config, const std::string& logPath, int port = 0,
                std::vector<std::string> extraArgs = {}, int descriptorLimit = 0);
  ~ServerProcess();  // kills a server still running
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // SIGTERM and the exit status (-1 if it did not exit normally).
  int Stop();
  // SIGKILL, as a crash or a power cut would end it.
  void Kill();

 private:
  int Wait();
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int port_ = 0;
};

// Starts `path` with stdout to a pipe and stderr appended to `logPath`;
// returns its pid and, in `stdoutFd`, the pipe's read end.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args,
            const std::string& logPath, int* stdoutFd);
// Reads what a process writes to `fd` until `stop` shows up, the pipe
// closes or `timeout` has passed.
std::string ReadUntil(int fd, const std::string& stop, std::chrono::seconds timeout);

// Runs a program to its end, its stderr appended to `logPath`: the exit
// status (-1 if it did not exit normally) and, in `out`, its standard output.
int RunProgram(const std::string& path, const std::vector<std::string>& args,
               const std::string& logPath, std::string* out);
// The same for the server binary (for --help and refusals).
int RunServer(const std::vector<std::string>& args, const std::string& logPath, std::string* out);

}  // namespace ff::server
