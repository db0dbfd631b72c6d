// What the press's integrity check costs, as whole processes in alternating
// pairs on fresh copies of one 4.00 sample whose large tables hold N rows
// (default 200,000):
//   - the press: zelvan-updater --cli, single-user, as an operator runs it
//     (its check, its backup, the steps 4.00 -> 4.45);
//   - the check alone: zelvan-db verify on the same copy, the press's check
//     plus the layout comparison of verify (so it overstates the check);
//   - zelvan-db verify --full, the check with every index entry matched to
//     its row, for comparison.
// Printed: the medians, and the check's share against the press without
// it (press minus check). Usage: integrity_bench [ROWS] [PAIRS] [FOLDER];
// the work goes to a new folder inside FOLDER, removed at the end.
#include <CLI/CLI.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;

struct Cost {
  double wall = 0, cpu = 0;
};

// Runs `args` to its end in `dir` with stdout and stderr to /dev/null;
// its wall-clock and CPU seconds (user + system).
Cost RunProcess(const std::vector<std::string>& args, const fs::path& dir, int expected) {
  std::fflush(nullptr);  // nothing buffered here is written again by the child
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected)
    throw std::runtime_error(args[0] + " ended with status " + std::to_string(status));
  return {wall, usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
  const char* what;
  std::vector<double> wall, cpu;
  void Add(const Cost& cost) {
    wall.push_back(cost.wall);
    cpu.push_back(cost.cpu);
  }
  void Print() const {
    std::printf("%-40s median %.3f s wall, %.3f s cpu (%zu runs)\n", what, Median(wall),
                Median(cpu), wall.size());
  }
};

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The press's integrity check against the press, as whole processes"};
  std::int64_t rows = 200000;
  int pairs = 5;
  std::string parent = fs::temp_directory_path().string();
  app.add_option("ROWS", rows, "Rows in the large tables");
  app.add_option("PAIRS", pairs, "Alternating pairs (at least 3)")->check(CLI::Range(3, 100));
  app.add_option("FOLDER", parent, "Where the work folder is made");
  CLI11_PARSE(app, argc, argv);

  std::string pattern = (fs::path(parent) / "integrity-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  try {
    const fs::path sample = dir / "sample.zdb";
    zelvan::sample::CreateSample4_00(sample.string(), {.rows = rows});
    fs::create_directories(dir / "data");
    fs::copy_file(ZELVAN_UPDATER_PATH, dir / "zelvan-updater");
    std::ofstream(dir / "Vezedovo.ini") << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\n"
                                           "Host=127.0.0.1\nAliasName=0001\nProtocol=LOCAL\n";
    std::ofstream(dir / "zelvan-server.ini") << "[Server]\nName=ACC\n[Aliases]\n0001=data/0001\n";
    const fs::path file = dir / "data" / "0001";
    const auto fresh = [&] {
      fs::remove_all(dir / "data");
      fs::create_directories(dir / "data");
      fs::copy_file(sample, file);
    };
    const std::string updater = (dir / "zelvan-updater").string();
    std::printf("rows %lld, %zu MB, load before: %s\n", static_cast<long long>(rows),
                static_cast<std::size_t>(fs::file_size(sample) >> 20), Load().c_str());

    Series press{"press (check, backup, 4.00 -> 4.45)"}, check{"check alone (zelvan-db verify)"},
        full{"zelvan-db verify --full"};
    for (int i = 0; i < pairs; ++i) {
      const auto runPress = [&] {
        fresh();
        press.Add(RunProcess({updater, "--cli"}, dir, 0));
      };
      const auto runCheck = [&] {
        fresh();
        check.Add(RunProcess({ZELVAN_DB_PATH, "verify", file.string()}, dir, 1));
      };
      if (i % 2) {
        runCheck();
        runPress();
      } else {
        runPress();
        runCheck();
      }
      fresh();
      full.Add(RunProcess({ZELVAN_DB_PATH, "verify", "--full", file.string()}, dir, 1));
    }
    press.Print();
    check.Print();
    full.Print();
    const auto share = [](double part, double whole) { return part / (whole - part); };
    std::printf("check / (press - check): %.1f %% wall, %.1f %% cpu (goal: at most 15 %%)\n",
                100 * share(Median(check.wall), Median(press.wall)),
                100 * share(Median(check.cpu), Median(press.cpu)));
    std::printf("full check / (press - check): %.1f %% wall, %.1f %% cpu\n",
                100 * Median(full.wall) / (Median(press.wall) - Median(check.wall)),
                100 * Median(full.cpu) / (Median(press.cpu) - Median(check.cpu)));
    std::printf("load after: %s\n", Load().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "integrity_bench: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
