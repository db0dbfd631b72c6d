// A fleet press against the same stores pressed one after another: twelve
// stores (four on each of three zelvan-servers on 127.0.0.1), pressed by
// `zelvan-fleet press` with Concurrency 4, and by twelve `zelvan-updater
// --cli` processes in a row (the operator's loop); both with their
// backups. Whole processes in rounds whose order turns, each on fresh
// copies of one sample with the servers started again on them (not
// timed). CPU counts the pressing processes, not the servers.
// With --proxy PATH (a TCP proxy that delays each way: PATH TARGET_PORT
// DELAY_MS, printing "LISTEN port" first) the fleet press through one
// proxy per server against the fleet press on loopback, too.
// The presses run next to the data (zelvan-updater --at-server, and the
// fleet's own default); --client-press presses call by call from the
// client instead, for comparison.
// Usage: fleet_bench [ROWS] [FOLDER] [--rounds N] [--concurrency N]
// [--proxy PATH --delay-ms N] [--client-press]; the work goes to a new
// folder inside FOLDER, removed at the end.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/press_program.h"
#include "bench/work.h"
#include "ff/server/server_process.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;

constexpr int kServers = 3, kStoresPerServer = 4;

std::string Alias(int store) { return "s" + std::to_string(store); }

// The three servers and their stores; Reset copies the sample over every
// store again and starts the servers on the ports they had.
class Stores {
 public:
  Stores(const fs::path& dir, const std::string& sample) : dir_(dir), sample_(sample) {
    for (int s = 0; s < kServers; ++s) {
      const fs::path folder = Folder(s);
      fs::create_directories(folder);
      std::ofstream ini(folder / "zelvan-server.ini");
      ini << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n";
      for (int k = 0; k < kStoresPerServer; ++k) {
        const int store = s * kStoresPerServer + k;
        ini << Alias(store) << "=" << Alias(store) << ".zdb\n";
      }
      ports_.push_back(0);
    }
    servers_.resize(kServers);
    Reset();
  }

  void Reset() {
    for (int s = 0; s < kServers; ++s) {
      if (servers_[s]) servers_[s]->Stop();
      servers_[s].reset();
      fs::remove_all(Folder(s) / "backups");
      for (int k = 0; k < kStoresPerServer; ++k)
        bench::CopyDatabase(sample_, Folder(s) / (Alias(s * kStoresPerServer + k) + ".zdb"));
      servers_[s] = std::make_unique<ff::server::ServerProcess>(
          (Folder(s) / "zelvan-server.ini").string(), (Folder(s) / "server.log").string(),
          ports_[s]);
      ports_[s] = servers_[s]->port();
    }
  }

  std::string Host(int store) const {
    return servers_[store / kStoresPerServer]->address();
  }
  int Port(int server) const { return ports_[server]; }

 private:
  fs::path Folder(int server) const { return dir_ / ("server" + std::to_string(server)); }
  fs::path dir_;
  std::string sample_;
  std::vector<int> ports_;
  std::vector<std::unique_ptr<ff::server::ServerProcess>> servers_;
};

// A delaying proxy in front of a port, until destroyed.
class Proxy {
 public:
  Proxy(const std::string& program, int target, int delayMs, const std::string& output)
      : child_(bench::StartProcess({"/usr/bin/env", "python3", program, std::to_string(target),
                                    std::to_string(delayMs)},
                                   {.output = output})) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(output);
      std::string word;
      if (in >> word >> port_ && word == "LISTEN") return;
      port_ = 0;
      usleep(20000);
    }
    throw std::runtime_error("the proxy printed no LISTEN line; see " + output);
  }
  ~Proxy() { bench::StopProcess(child_); }
  int port() const { return port_; }

 private:
  bench::Child child_;
  int port_ = 0;
};

// A fleet file of the twelve stores; `ports` (one per server) replaces the
// servers' own when given.
void WriteFleetFile(const std::string& path, const Stores& stores, int concurrency,
                    const std::vector<int>& ports = {}) {
  std::ofstream fleet(path);
  fleet << "[Fleet]\nConcurrency=" << concurrency << "\nPerServer=" << kStoresPerServer
        << "\nLogFolder=fleet-logs\n";
  for (int store = 0; store < kServers * kStoresPerServer; ++store) {
    const std::string host = ports.empty() ? stores.Host(store)
                                           : "127.0.0.1:" + std::to_string(ports[store / kStoresPerServer]);
    fleet << "[" << Alias(store) << "]\nServer=ACC@" << host << "\nAlias=" << Alias(store) << "\n";
  }
}

bench::Cost FleetPress(const std::string& fleetFile, const std::string& output, bool clientPress) {
  std::vector<std::string> command = {ZELVAN_FLEET, "press", fleetFile, "--fresh"};
  if (clientPress) command.push_back("--client-press");
  const bench::ProcessRun run = bench::RunProcess(command, {.output = output});
  if (run.status != 0)
    throw std::runtime_error("zelvan-fleet exited with " + std::to_string(run.status) + "; see " +
                             output);
  return run.cost;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zelvan-fleet press of twelve stores on three servers against the same presses "
               "one after another",
               "fleet_bench"};
  std::int64_t rows = 2000;
  int rounds = 3, concurrency = 4;
  bench::AddRows(app, "ROWS", rows, "Rows in each large table of every store (20000 for the goal)");
  bench::AddRounds(app, rounds, "Rounds of both");
  app.add_option("--concurrency", concurrency, "Concurrency of the fleet press")
      ->capture_default_str()
      ->check(CLI::Range(1, 12));
  std::string proxy;
  int delayMs = 25;
  app.add_option("--proxy", proxy, "A delaying TCP proxy program (PATH TARGET_PORT DELAY_MS)");
  app.add_option("--delay-ms", delayMs, "The proxy's delay each way")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  bool clientPress = false;
  app.add_flag("--client-press", clientPress,
               "Press from the client, call by call, rather than next to the data");
  const std::string parent = bench::ParseOrExit(app, argc, argv);
  try {
    bench::WorkFolder work(parent, "fleet_bench");
    const std::string sample = work / "sample.zdb";
    zelvan::sample::CreateSample4_00(sample, {.rows = rows});
    Stores stores(work.path(), sample);
    const int count = kServers * kStoresPerServer;

    std::vector<std::unique_ptr<bench::PressProgram>> singles;
    for (int store = 0; store < count; ++store)
      singles.push_back(std::make_unique<bench::PressProgram>(
          work.path() / ("single" + std::to_string(store)), ZELVAN_UPDATER, "", stores.Host(store),
          Alias(store)));
    const std::string fleetFile = work / "fleet.ini";
    WriteFleetFile(fleetFile, stores, concurrency);
    const bench::Rounds result = bench::RunRounds(
        rounds,
        {{"one after another", [&] { stores.Reset(); },
          [&] {
            bench::Cost total;
            for (const auto& single : singles) {
              const bench::ProcessRun run =
                  single->Press(clientPress ? std::vector<std::string>{}
                                            : std::vector<std::string>{"--at-server"});
              total.wall += run.cost.wall;
              total.cpu += run.cost.cpu;
            }
            return total;
          }},
         {"fleet", [&] { stores.Reset(); },
          [&] { return FleetPress(fleetFile, work / "fleet.out", clientPress); }}});
    const std::string what = std::to_string(count) + " stores of " + std::to_string(rows) +
                             " rows on " + std::to_string(kServers) + " servers, concurrency " +
                             std::to_string(concurrency) +
                             (clientPress ? ", pressed from the client" : ", pressed at the servers");
    bench::PrintMedians(result, what);
    bench::PrintRatio(result, "fleet", "one after another", what, "<= 0.6 wall");
    if (proxy.empty()) return 0;

    std::vector<std::unique_ptr<Proxy>> proxies;
    std::vector<int> ports;
    for (int s = 0; s < kServers; ++s) {
      proxies.push_back(std::make_unique<Proxy>(proxy, stores.Port(s), delayMs,
                                                work / ("proxy" + std::to_string(s) + ".out")));
      ports.push_back(proxies.back()->port());
    }
    const std::string delayedFile = work / "fleet-delayed.ini";
    WriteFleetFile(delayedFile, stores, concurrency, ports);
    const std::string link = std::to_string(delayMs) + " ms each way";
    const bench::Rounds delayed = bench::RunRounds(
        rounds, {{"fleet on loopback", [&] { stores.Reset(); },
                  [&] { return FleetPress(fleetFile, work / "fleet.out", clientPress); }},
                 {"fleet through " + link, [&] { stores.Reset(); },
                  [&] { return FleetPress(delayedFile, work / "fleet-delayed.out", clientPress); }}});
    bench::PrintMedians(delayed, what);
    bench::PrintRatio(delayed, "fleet through " + link, "fleet on loopback", what, "<= 1.5 wall");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fleet_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
