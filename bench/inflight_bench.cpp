// zelvan-server's memory under concurrent maximal requests: 8 clients each
// send one InsertRows as large as the protocol allows (10000 rows of eight
// 200-character texts, just under the request limit) at the same moment.
// Prints the server's peak resident memory beside the goal, and how many
// calls the server took and how many it refused as over its budget.
// Then the same with requests of as many empty values as allowed, the
// worst case of decoding (a value of 2 bytes on the wire takes 40 in
// memory); the table has not their fields, so the engine refuses them after
// the server has decoded them.
// Usage: inflight_bench [CLIENTS (8)] [FOLDER]
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ff/client/tcp_transport.h"
#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/field_type.h"
#include "ff/dictionary/result.h"
#include "ff/proto/protocol.h"
#include "ff/routing/engine.h"
#include "ff/server/server_process.h"
#include "bench/scratch_database.h"
#include "bench/work.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFields = 8;
constexpr int kTextLength = 200;
constexpr double kGoalMb = 400;

// A line "KEY:   N kB" of /proc/PID/status, in MB.
double StatusMb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return -1;
}

std::vector<std::string> FieldNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("F" + std::to_string(i));
  return names;
}

// A database with table BIG0001 of kFields texts.
void CreateDatabase(const std::string& path) {
  ff::DatabaseId db = 0;
  auto engine = bench::CreateScratchDatabase(path, &db);
  ff::DataDictionary dict;
  for (const std::string& name : FieldNames(kFields))
    dict.AddField({name, ff::FieldType::String, kTextLength});
  ff::Check(engine->CreateTable(db, "BIG0001", dict.Encode()), "create");
}

struct Outcome {
  int taken = 0, busy = 0, other = 0;
  double peakMb = 0, startMb = 0;
};

// `clients` connections, each sending InsertRows(fields, rows) once, all
// released at the same moment; the server is a fresh one.
Outcome Run(const fs::path& dir, int clients, const std::vector<std::string>& fields,
            const std::vector<std::vector<ff::Value>>& rows) {
  ff::server::ServerProcess server((dir / "zelvan-server.ini").string(),
                                   (dir / "server.log").string());
  Outcome outcome;
  outcome.startMb = StatusMb(server.pid(), "VmRSS");
  struct Client {
    std::shared_ptr<ff::Service> service;
    ff::DatabaseId db = 0;
  };
  std::vector<Client> connected(clients);
  for (Client& client : connected) {
    ff::Check(ff::ConnectTcp(server.address(), &client.service), "connect");
    ff::Check(client.service->Handshake("ACC"), "handshake");
    ff::Check(client.service->OpenDatabase("0001", &client.db), "open");
  }
  std::atomic<int> ready{0};
  std::vector<int> results(clients);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < clients) std::this_thread::yield();
      results[i] =
          connected[i].service->InsertRows(connected[i].db, "BIG0001", fields, rows).code();
    });
  for (std::thread& thread : threads) thread.join();
  for (int result : results)
    (result == ff::kOk ? outcome.taken : result == ff::kErrBusy ? outcome.busy : outcome.other)++;
  outcome.peakMb = StatusMb(server.pid(), "VmHWM");
  connected.clear();
  if (server.Stop() != 0) throw std::runtime_error("the server did not stop cleanly");
  return outcome;
}

void Report(const char* what, int clients, const Outcome& outcome) {
  std::printf("%s: %d concurrent calls, %d taken, %d refused as busy, %d other\n", what, clients,
              outcome.taken, outcome.busy, outcome.other);
  std::printf("PEAK zelvan-server resident memory, %s: %.0f MB (at start %.0f MB; goal under %.0f "
              "MB)%s\n",
              what, outcome.peakMb, outcome.startMb, kGoalMb,
              outcome.peakMb < kGoalMb ? "" : "  OVER THE GOAL");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zelvan-server's peak memory while CLIENTS connections each send one InsertRows "
               "as large as the protocol allows, all at once.",
               "inflight_bench"};
  int clients = 8;
  app.add_option("CLIENTS", clients, "Concurrent calls")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  const std::string parent = bench::ParseOrExit(app, argc, argv);
  try {
    bench::WorkFolder work(parent, "inflight_bench");
    const fs::path& dir = work.path();
    fs::create_directories(dir / "data");
    CreateDatabase((dir / "data/0001.zdb").string());
    std::ofstream(dir / "zelvan-server.ini")
        << "[Server]\nName=ACC\nListen=127.0.0.1\n"
           // the clients share one address: the server's whole budget, not one client's
           "MaxInflightMBPerClient=256\n[Aliases]\n0001=data/0001.zdb\n";

    // Text rows: about 16.5 MB on the wire, under the request limit.
    std::vector<std::vector<ff::Value>> rows(
        ff::wire::kMaxRowsPerRequest,
        std::vector<ff::Value>(kFields, ff::Value(std::string(kTextLength, 'x'))));
    std::fprintf(stderr, "%d concurrent InsertRows of %d rows of text...\n", clients,
                 ff::wire::kMaxRowsPerRequest);
    const Outcome text = Run(dir, clients, FieldNames(kFields), rows);

    // Empty values: as many as a request may carry (2 bytes each).
    const int emptyFields = ff::wire::kMaxValuesPerRequest / ff::wire::kMaxRowsPerRequest;
    rows.assign(ff::wire::kMaxRowsPerRequest, std::vector<ff::Value>(emptyFields));
    std::fprintf(stderr, "%d concurrent InsertRows of %d rows of %d empty values...\n", clients,
                 ff::wire::kMaxRowsPerRequest, emptyFields);
    const Outcome empty = Run(dir, clients, FieldNames(emptyFields), rows);
    rows.clear();

    Report("text rows", clients, text);
    Report("empty values", clients, empty);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "inflight_bench: %s\n", e.what());
    return 1;
  }
}
