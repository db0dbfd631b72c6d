// Runs a program as its child and reports what that child alone cost. A
// benchmark starts each program it measures through this small process:
// started straight from the benchmark, a program would count the
// benchmark's own memory in its peak (a process's peak includes the memory
// of the one it was copied from) and that copy's undoing in its CPU.
// Usage: bench-launch REPORT PROGRAM [ARG...]; REPORT is written with
// "STATUS WALL_SECONDS CPU_SECONDS PEAK_KB", STATUS the program's exit
// status or -1 when a signal ended it. SIGTERM, SIGINT and SIGHUP go on to
// the program.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace {

volatile sig_atomic_t child = 0;
volatile sig_atomic_t pending = 0;  // a signal that came before the child

void PassOn(int signal) {
  if (child > 0)
    kill(child, signal);
  else
    pending = signal;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-launch REPORT PROGRAM [ARG...]\n");
    return 2;
  }
  struct sigaction action = {};
  action.sa_handler = PassOn;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // The child starts with the signals' default handling.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int failed = posix_spawn(&pid, argv[2], nullptr, &attributes, argv + 2, environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    std::fprintf(stderr, "bench-launch: cannot start %s\n", argv[2]);
    return 127;
  }
  child = pid;
  if (pending) kill(pid, pending);

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return 126;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  FILE* report = std::fopen(argv[1], "w");
  if (!report) return 126;
  std::fprintf(report, "%d %.6f %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, wall,
               cpu, usage.ru_maxrss);
  std::fclose(report);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
