// Measuring a piece of work in a benchmark: wall-clock and CPU seconds, and
// the peak resident memory of this process.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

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

}  // namespace bench
