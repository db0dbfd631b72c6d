// Presses side by side on one server, and the TCP/IP press against the
// single-user one, as whole zelvan-updater --cli --no-backup processes on
// fresh copies of one 4.00 sample:
//   - four presses of four aliases at once against one press, on one
//     zelvan-server (wall of the last to end);
//   - one TCP/IP press against one single-user press (wall), and the CPU
//     of the waiting TCP/IP client against its wall;
//   - the round trips of one whole press over TCP/IP (counted by the
//     transport, in this process).
// Runs go in alternating pairs; medians of the pairs are printed, each run
// with the machine's load average.
// Usage: side_by_side_bench [ROWS] [PAIRS] [FOLDER]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/work.h"
#include "data/tdata.h"
#include "ff/client/components.h"
#include "ff/client/tcp_transport.h"
#include "ff/server/server_process.h"
#include "migration/driver.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;
constexpr int kAliases = 4;

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run {
  double wall = 0;
  double clientCpu = 0;  // user + sys of the updater processes
};

// A program folder per alias (the updater copied into it, Vezedovo.ini)
// and a server folder whose zelvan-server.ini serves aliases 0001..0004,
// each a copy of the sample of store 0001; a LOCAL folder presses
// single-user with the same layout.
class Layout {
 public:
  Layout(const fs::path& dir, const std::string& sample) : dir_(dir), sample_(sample) {
    fs::create_directories(dir_ / "server/data");
    std::ofstream ini(dir_ / "server/zelvan-server.ini");
    ini << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n";
    for (int i = 1; i <= kAliases; ++i) ini << Alias(i) << "=data/" << Alias(i) << ".zdb\n";
  }

  static std::string Alias(int i) { return "000" + std::to_string(i); }

  // Fresh copies of the sample for every alias.
  void FreshData() const {
    for (int i = 1; i <= kAliases; ++i) {
      const fs::path file = dir_ / "server/data" / (Alias(i) + ".zdb");
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
      fs::copy_file(sample_, file);
    }
  }

  std::string ServerIni() const { return (dir_ / "server/zelvan-server.ini").string(); }

  // The updater's folder for alias `i`, over TCP/IP to `host` or single-user.
  std::string Program(int i, const std::string& host) const {
    const fs::path folder = dir_ / (host.empty() ? "local" : "app" + std::to_string(i));
    if (!fs::exists(folder / "zelvan-updater")) {
      fs::create_directories(folder);
      fs::copy_file(ZELVAN_UPDATER_PATH, folder / "zelvan-updater");
      if (host.empty()) fs::create_symlink(dir_ / "server/data", folder / "data");
    }
    std::ofstream(folder / "Vezedovo.ini")
        << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=" << (host.empty() ? "127.0.0.1" : host) << "\nAliasName=" << Alias(i)
        << "\nProtocol=" << (host.empty() ? "LOCAL" : "TCPIP") << "\n";
    if (host.empty()) fs::copy_file(ServerIni(), folder / "zelvan-server.ini",
                                    fs::copy_options::overwrite_existing);
    return (folder / "zelvan-updater").string();
  }

 private:
  fs::path dir_;
  std::string sample_;
};

// Runs the updaters at once, each to its end: the wall until the last
// ends and their CPU.
Run Presses(const std::vector<std::string>& programs) {
  std::fflush(nullptr);  // a child must not write this process's buffered output again
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (const std::string& program : programs) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string log = fs::path(program).parent_path() / "press.log";
      freopen(log.c_str(), "w", stdout);
      freopen((log + ".err").c_str(), "w", stderr);
      execl(program.c_str(), program.c_str(), "--cli", "--no-backup", static_cast<char*>(nullptr));
      _exit(127);
    }
    pids.push_back(pid);
  }
  Run run;
  for (pid_t pid : pids) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("a press did not complete (exit " +
                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    run.clientCpu += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// Presses `count` aliases at once on a server started for them.
Run OnServer(const Layout& layout, int count, const fs::path& dir) {
  layout.FreshData();
  ff::server::ServerProcess server(layout.ServerIni(), (dir / "server.log").string());
  std::vector<std::string> programs;
  for (int i = 1; i <= count; ++i) programs.push_back(layout.Program(i, server.address()));
  Run run = Presses(programs);
  server.Stop();
  return run;
}

Run SingleUser(const Layout& layout) {
  layout.FreshData();
  return Presses({layout.Program(1, "")});
}

// One press inside this process over TCP/IP: the transport's round trips.
std::int64_t RoundTrips(const Layout& layout, const fs::path& dir) {
  layout.FreshData();
  ff::server::ServerProcess server(layout.ServerIni(), (dir / "server.log").string());
  const std::string folder = fs::path(layout.Program(1, server.address())).parent_path().string() + "/";
  ff::SetSingleUserConfigDir(folder);
  zelvan::TData data([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); },
                     folder);
  zelvan::CollectingView view;
  const std::int64_t before = ff::TcpRoundTrips();
  if (zelvan::RunUpgrade(data, view, "ACC@" + server.address(), "0001") !=
      zelvan::RunOutcome::Completed)
    throw std::runtime_error("the counted press did not complete");
  const std::int64_t trips = ff::TcpRoundTrips() - before;
  data.ffCommsEngine1.Close();
  server.Stop();
  return trips;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Four presses at once on one server against one press; the TCP/IP press against "
               "the single-user one; round trips of a press.",
               "side_by_side_bench"};
  std::int64_t rows = 50000, pairs = 3;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the sample");
  app.add_option("PAIRS", pairs, "Alternating pairs of each comparison")
      ->capture_default_str()
      ->check(CLI::Range(1, 50));
  const std::string parent = bench::ParseOrExit(app, argc, argv);
  try {
    bench::WorkFolder work(parent, "side_by_side_bench");
    const fs::path& dir = work.path();
    const std::string sample = (dir / "sample.zdb").string();
    std::fprintf(stderr, "4.00 sample of %lld rows...\n", static_cast<long long>(rows));
    zelvan::sample::CreateSample4_00(sample, {.rows = rows});
    Layout layout(dir, sample);

    std::printf("round trips of one whole press over TCP/IP: %lld\n",
                static_cast<long long>(RoundTrips(layout, dir)));

    std::vector<double> one, four, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
      const bool oneFirst = pair % 2 == 0;
      Run a, b;
      const std::string loadBefore = Load();
      if (oneFirst) {
        a = OnServer(layout, 1, dir);
        b = OnServer(layout, kAliases, dir);
      } else {
        b = OnServer(layout, kAliases, dir);
        a = OnServer(layout, 1, dir);
      }
      one.push_back(a.wall);
      four.push_back(b.wall);
      ratios.push_back(b.wall / a.wall);
      std::printf("pair %d: one press %.2f s, four at once %.2f s, ratio %.2f (load %s..%s)\n",
                  pair + 1, a.wall, b.wall, b.wall / a.wall, loadBefore.c_str(), Load().c_str());
    }
    std::printf("RATIO four presses at once / one press, wall: %.2f (median of pair ratios; "
                "medians %.2f s / %.2f s)\n",
                Median(ratios), Median(four), Median(one));

    std::vector<double> tcp, local, tcpRatios, clientShare;
    for (int pair = 0; pair < pairs; ++pair) {
      Run t, l;
      const std::string loadBefore = Load();
      if (pair % 2 == 0) {
        t = OnServer(layout, 1, dir);
        l = SingleUser(layout);
      } else {
        l = SingleUser(layout);
        t = OnServer(layout, 1, dir);
      }
      tcp.push_back(t.wall);
      local.push_back(l.wall);
      tcpRatios.push_back(t.wall / l.wall);
      clientShare.push_back(t.clientCpu / t.wall);
      std::printf("pair %d: TCP/IP %.2f s (client CPU %.3f s), single-user %.2f s, ratio %.2f "
                  "(load %s..%s)\n",
                  pair + 1, t.wall, t.clientCpu, l.wall, t.wall / l.wall, loadBefore.c_str(),
                  Load().c_str());
    }
    std::printf("RATIO TCP/IP press / single-user press, wall: %.2f\n", Median(tcpRatios));
    std::printf("RATIO TCP/IP client CPU / its press wall: %.1f %%\n", 100 * Median(clientShare));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "side_by_side_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
