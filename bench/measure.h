// Measuring a piece of work in a benchmark: wall-clock and CPU seconds, and
// the peak resident memory of this process; whole programs run as child
// processes, compared in rounds whose order alternates.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// On a shared machine the CPU time is the steadier measure; both are printed.
struct Cost {
  double wall = 0, cpu = 0;
};

// CPU seconds of every thread of this process (the engine works on its
// worker thread) and of its finished children (a shell it ran).
inline double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// `extraCpu` adds the CPU seconds of another process (a server) so far.
inline Cost Measure(const std::function<void()>& work,
                    const std::function<double()>& extraCpu = {}) {
  const auto cpuNow = [&] { return CpuSeconds() + (extraCpu ? extraCpu() : 0.0); };
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuNow();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          cpuNow() - cpuStart};
}

// Peak resident memory since the last reset, in MB.
inline double PeakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}
inline void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The one-minute load average of the machine.
inline double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// A finished child process: its exit status (-1 when a signal ended it),
// its own cost (CPU: user + system of the child and what it reaped) and
// its peak resident memory.
struct ProcessRun {
  int status = -1;
  Cost cost;
  double peakMb = 0;
};

// How a child starts: a file for stdin (or /dev/null), one file for stdout
// and stderr together (or /dev/null), its working folder when not empty,
// and NAME=VALUE settings added to its environment.
struct ChildSetup {
  std::string input{}, output{}, dir{};
  std::vector<std::string> environment{};
};

// A child process started by StartProcess: `pid` is its launcher's, which
// passes SIGTERM, SIGINT and SIGHUP on to it.
struct Child {
  pid_t pid = -1;
  std::string program;
  std::string report;  // where the launcher writes the child's cost
};

// Starts `argv` (argv[0] a path) as a child process, through bench-launch:
// a process copied from this one would count this benchmark's memory in its
// own peak, and the copy's undoing in its CPU.
inline Child StartProcess(const std::vector<std::string>& argv, const ChildSetup& setup = {}) {
  Child child{-1, argv.front(), {}};
  std::string report = "/tmp/bench-launch-XXXXXX";
  const int reportFd = mkstemp(report.data());
  if (reportFd < 0) throw std::runtime_error("cannot make a report file for " + argv.front());
  close(reportFd);
  child.report = report;
  std::vector<std::string> launched = {ZELVAN_BENCH_LAUNCH, report};
  launched.insert(launched.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& arg : launched) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  child.pid = fork();
  if (child.pid < 0) throw std::runtime_error("cannot start " + argv.front());
  if (child.pid == 0) {
    const std::string in = setup.input.empty() ? "/dev/null" : setup.input;
    const std::string out = setup.output.empty() ? "/dev/null" : setup.output;
    const int inFd = open(in.c_str(), O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0)
      _exit(126);
    if (!setup.dir.empty() && chdir(setup.dir.c_str()) != 0) _exit(126);
    for (const std::string& setting : setup.environment) putenv(const_cast<char*>(setting.c_str()));
    execv(args.front(), args.data());
    _exit(127);
  }
  return child;
}

// Waits for a child to end: its wall, its own CPU and peak, as its launcher
// measured them.
inline ProcessRun WaitProcess(const Child& child) {
  int status = 0;
  if (waitpid(child.pid, &status, 0) != child.pid)
    throw std::runtime_error("lost " + child.program);
  ProcessRun run;
  long peakKb = 0;
  std::ifstream report(child.report);
  const bool reported =
      static_cast<bool>(report >> run.status >> run.cost.wall >> run.cost.cpu >> peakKb);
  std::remove(child.report.c_str());
  // Not started at all: the launcher's own status (127, 126), no cost.
  if (!reported) return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, 0};
  run.peakMb = peakKb / 1024.0;
  return run;
}

// Ends a child started by StartProcess with SIGTERM and waits for it.
inline void StopProcess(const Child& child) {
  kill(child.pid, SIGTERM);
  (void)WaitProcess(child);
}

// Runs `argv` as a child process and waits for it.
inline ProcessRun RunProcess(const std::vector<std::string>& argv, const ChildSetup& setup = {}) {
  return WaitProcess(StartProcess(argv, setup));
}

// One contender of a comparison: `prepare` readies its input (a fresh copy
// of the sample; not timed), `run` does the timed work and returns its cost.
struct Contender {
  std::string name;
  std::function<void()> prepare;
  std::function<Cost()> run;
};

// The costs of every contender in every round, and the load around each round.
struct Rounds {
  std::vector<std::string> names;
  std::vector<std::vector<Cost>> costs;  // [round][contender]
  std::vector<double> loadBefore, loadAfter;

  int Find(const std::string& name) const {
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) throw std::logic_error("no contender " + name);
    return static_cast<int>(at - names.begin());
  }
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Runs every contender once per round, the order turned by one each round
// (two contenders alternate), each on what its own `prepare` made just
// before; prints each round's figures with the load to stderr.
inline Rounds RunRounds(int rounds, const std::vector<Contender>& contenders) {
  Rounds result;
  const std::size_t n = contenders.size();
  for (const Contender& c : contenders) result.names.push_back(c.name);
  for (int round = 0; round < rounds; ++round) {
    std::vector<Cost> costs(n);
    result.loadBefore.push_back(LoadAverage());
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % n;
      if (contenders[i].prepare) contenders[i].prepare();
      costs[i] = contenders[i].run();
      std::fprintf(stderr, "  round %d, %s: %.3f s wall, %.3f s cpu (load %.2f)\n", round + 1,
                   contenders[i].name.c_str(), costs[i].wall, costs[i].cpu, LoadAverage());
    }
    result.loadAfter.push_back(LoadAverage());
    result.costs.push_back(costs);
  }
  return result;
}

// Median over the rounds of one contender's wall or CPU seconds.
inline Cost MedianCost(const Rounds& r, const std::string& name) {
  const int i = r.Find(name);
  std::vector<double> wall, cpu;
  for (const auto& round : r.costs) {
    wall.push_back(round[i].wall);
    cpu.push_back(round[i].cpu);
  }
  return {Median(wall), Median(cpu)};
}

// Median over the rounds of the ratio a / b measured within each round.
inline Cost MedianRatio(const Rounds& r, const std::string& a, const std::string& b) {
  const int i = r.Find(a), j = r.Find(b);
  std::vector<double> wall, cpu;
  for (const auto& round : r.costs) {
    wall.push_back(round[i].wall / round[j].wall);
    cpu.push_back(round[i].cpu / round[j].cpu);
  }
  return {Median(wall), Median(cpu)};
}

// "load 1.20-2.35": the lowest and highest load seen around the rounds.
inline std::string LoadText(const Rounds& r) {
  std::vector<double> all = r.loadBefore;
  all.insert(all.end(), r.loadAfter.begin(), r.loadAfter.end());
  if (all.empty()) return "load ?";
  char text[64];
  std::snprintf(text, sizeof text, "load %.2f-%.2f", *std::min_element(all.begin(), all.end()),
                *std::max_element(all.begin(), all.end()));
  return text;
}

// The median cost of each contender and the load, one line each.
inline void PrintMedians(const Rounds& r, const std::string& what) {
  for (const std::string& name : r.names) {
    const Cost cost = MedianCost(r, name);
    std::printf("%s, %s: median %.3f s wall, %.3f s cpu of %zu rounds (%s)\n", name.c_str(),
                what.c_str(), cost.wall, cost.cpu, r.costs.size(), LoadText(r).c_str());
  }
}

// RATIO line of a / b (medians of the per-round ratios), with its goal.
inline void PrintRatio(const Rounds& r, const std::string& a, const std::string& b,
                       const std::string& what, const std::string& goal = "") {
  const Cost ratio = MedianRatio(r, a, b);
  std::printf("RATIO %s / %s, %s: %.2f wall, %.2f cpu%s (%s)\n", a.c_str(), b.c_str(), what.c_str(),
              ratio.wall, ratio.cpu, goal.empty() ? "" : (" (goal " + goal + ")").c_str(),
              LoadText(r).c_str());
}

}  // namespace bench
