// The network protocol against the single-user one:
//   - reading every row of a table through a table component, 1000 appends
//     and a full-copy restructure polled without pause, each side on its
//     own copy of one database (in this process; CPU counts this process
//     and, over the network, the zelvan-server child);
//   - the whole press 4.00 -> 4.45 as `zelvan-updater --cli --no-backup`,
//     single-user, over TCP/IP to a zelvan-server started for the round,
//     and with --at-server (the server runs it) to such a server, whole
//     processes in rounds whose order turns, each on a fresh copy of
//     one sample (CPU: the updater child, plus the server's over TCP/IP);
//     and the CPU of the waiting TCP/IP client against its press's wall,
//     either way, beside the client's CPU when run again with nothing
//     left to do (its start, connection and end);
//   - the calls of one more TCP/IP press (untimed), counted in gRPC's API
//     trace: each is a round trip;
//   - one press against four presses of four databases at once on one
//     zelvan-server, in rounds (--side-by-side-rows sets their size).
// Usage: net_bench [TABLE_ROWS] [SAMPLE_ROWS] [FOLDER] [--rounds N]; the
// work goes to a new folder inside FOLDER, removed at the end.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/press_program.h"
#include "bench/scratch_database.h"
#include "bench/work.h"
#include "ff/client/components.h"
#include "ff/dictionary/result.h"
#include "ff/proto/protocol.h"
#include "ff/routing/engine.h"
#include "ff/server/server_process.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;
using bench::Cost;

// CPU seconds a live process has used so far.
double ProcessCpuSeconds(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // Fields after the command name (in parentheses): utime and stime are the
  // 12th and 13th of them.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i)
    if (i >= 12) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One side of the comparison: a program folder with Vezedovo.ini and
// zelvan-server.ini (alias 0001 = data/0001.zdb), reached single-user or
// through a zelvan-server started on it.
class Side {
 public:
  Side(const fs::path& dir, const std::string& sample, bool network) : dir_(dir) {
    fs::create_directories(dir_ / "data");
    fs::copy_file(sample, dir_ / "data/0001.zdb");
    std::ofstream(dir_ / "zelvan-server.ini")
        << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n0001=data/0001.zdb\n";
    std::string host = "127.0.0.1";
    if (network) {
      server_ = std::make_unique<ff::server::ServerProcess>((dir_ / "zelvan-server.ini").string(),
                                                            (dir_ / "server.log").string());
      host = server_->address();
    }
    std::ofstream(dir_ / "Vezedovo.ini")
        << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=" << host
        << "\nAliasName=0001\nProtocol=" << (network ? "TCPIP" : "LOCAL") << "\n";
    serverName_ = "ACC@" + host;
    protocol_ = network ? ff::Protocol::TcpIp : ff::Protocol::SingleUser;
  }

  Cost Measure(const std::function<void()>& work) const {
    const pid_t pid = server_ ? server_->pid() : -1;
    return bench::Measure(work, [pid] { return ProcessCpuSeconds(pid); });
  }

  void Configure(ff::CommsEngine& engine, ff::Database& database) const {
    engine.SetOptions({.configDir = dir_.string() + "/"});
    engine.SetProtocol(protocol_);
    engine.SetServerName(serverName_);
    database.SetAliasName("0001");
  }
  const std::string& serverName() const { return serverName_; }
  std::string dir() const { return dir_.string() + "/"; }

 private:
  fs::path dir_;
  std::unique_ptr<ff::server::ServerProcess> server_;
  std::string serverName_;
  ff::Protocol protocol_ = ff::Protocol::SingleUser;
};

ff::DataDictionary BenchDictionary(bool leadingField) {
  ff::DataDictionary dict;
  if (leadingField) dict.AddField({"Z", ff::FieldType::Int32});
  dict.AddField({"A", ff::FieldType::String, 20});
  dict.AddField({"B", ff::FieldType::Int32});
  dict.AddField({"C", ff::FieldType::Double});
  return dict;
}

// A database file holding table BEN0001 with `rows` rows.
void CreateTableDatabase(const std::string& path, std::int64_t rows) {
  ff::DatabaseId db = 0;
  auto engine = bench::CreateScratchDatabase(path, &db);
  ff::Check(engine->CreateTable(db, "BEN0001", BenchDictionary(false).Encode()), "create");
  for (std::int64_t done = 0; done < rows;) {
    std::vector<std::vector<ff::Value>> batch;
    for (; done < rows && batch.size() < 10000; ++done)
      batch.push_back({"row" + std::to_string(done), done, done / 2.0});
    ff::Check(engine->InsertRows(db, "BEN0001", {"A", "B", "C"}, batch), "insert");
  }
}

struct TableCosts {
  Cost read, append, restructure;
};

TableCosts TableWork(const Side& side, std::int64_t rows) {
  ff::CommsEngine engine("CE");
  ff::Session session(&engine, "SE");
  ff::Database database(&session, "DA");
  side.Configure(engine, database);
  ff::Table table(&database, "BEN0001");
  TableCosts costs;
  std::int64_t sum = 0, seen = 0;
  costs.read = side.Measure([&] {
    table.Open();
    for (table.First(); !table.Eof(); table.Next(), ++seen)
      sum += table.FieldByName("B").AsInteger();
  });
  if (seen != rows) throw std::runtime_error("read " + std::to_string(seen) + " rows");
  costs.append = side.Measure([&] {
    for (int i = 0; i < 1000; ++i) {
      table.Append();
      table.FieldByName("A").SetAsString("new" + std::to_string(i));
      table.FieldByName("B").SetAsInteger(i);
      table.Post();
    }
  });
  table.Close();
  costs.restructure = side.Measure([&] {
    ff::TaskId task = -1;
    ff::Check(
        database.RestructureTable("BEN0001", BenchDictionary(true), {"A=A", "B=B", "C=C"}, &task),
        "restructure");
    bool finished = false;
    ff::TaskStatus status;
    while (!finished) ff::Check(session.GetTaskStatus(task, &finished, &status), "status");
    ff::Check(status.result, "restructure task");
  });
  engine.Close();
  return costs;
}

constexpr const char* kLocal = "single-user press";
constexpr const char* kNetwork = "TCP/IP press";
constexpr const char* kAtServer = "TCP/IP press at the server";

// The calls a press's log shows it made: gRPC's API trace logs the
// creation of each call, and each call is one round trip.
int CallsIn(const std::string& log) {
  std::ifstream in(log);
  int calls = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("grpc_channel_create_registered_call(") != std::string::npos ||
        line.find("grpc_channel_create_call(") != std::string::npos)
      ++calls;
  return calls;
}

// A press's log without the line naming what it presses, which names the
// protocol (and so differs between the two by design).
std::vector<std::string> LogWithoutTarget(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& line) {
    return line.rfind("zelvan-updater: pressing ", 0) == 0;
  });
  return lines;
}

// What the press rounds show besides their costs.
struct PressFigures {
  double clientShare = 0;    // median TCP/IP client's CPU over its press's wall
  double atServerShare = 0;  // the same with --at-server
  double clientCpu = 0;      // median CPU seconds of the TCP/IP client over its press
  double atServerCpu = 0;    // the same with --at-server
  // Median CPU seconds of the TCP/IP client run again once the press is
  // done: what starting, connecting, reading the release and ending cost.
  double idleCpu = 0;
  bool sameLog = false;      // all printed the same log (but for the line naming the target)
  int calls = 0;             // of one more TCP/IP press, untimed, with gRPC's API trace on
};

// The press single-user, over TCP/IP, and over TCP/IP run at the server,
// in rounds.
bench::Rounds PressRounds(const fs::path& dir, const std::string& sample, int rounds,
                          PressFigures* figures) {
  const bench::PressProgram local(dir / "press-local", ZELVAN_UPDATER, "data/0001.zdb");
  const fs::path serverDir = dir / "press-server";
  fs::create_directories(serverDir / "data");
  std::ofstream(serverDir / "zelvan-server.ini")
      << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n0001=data/0001.zdb\n";
  const auto fresh = [&](const fs::path& file) { bench::CopyDatabase(sample, file); };
  // A server of its own for each round, started (untimed) on the fresh copy.
  std::unique_ptr<ff::server::ServerProcess> server;
  std::unique_ptr<bench::PressProgram> remote;
  // The client's own cost in each round, before the server's CPU is added.
  std::vector<bench::Cost> clients, atServerClients;
  std::vector<double> idleCpus;
  std::vector<std::string> localLog, networkLog, atServerLog;
  const auto startServer = [&] {
    server.reset();
    fresh(serverDir / "data/0001.zdb");
    server = std::make_unique<ff::server::ServerProcess>((serverDir / "zelvan-server.ini").string(),
                                                         (serverDir / "server.log").string());
    fs::remove_all(dir / "press-tcp");
    remote = std::make_unique<bench::PressProgram>(dir / "press-tcp", ZELVAN_UPDATER,
                                                   "data/0001.zdb", server->address());
  };
  const auto networkPress = [&](std::vector<std::string> args, std::vector<bench::Cost>* client,
                                std::vector<std::string>* log, std::vector<double>* idle) {
    return [&, args, client, log, idle] {
      const double serverBefore = ProcessCpuSeconds(server->pid());
      bench::ProcessRun run = remote->Press(args);
      client->push_back(run.cost);
      run.cost.cpu += ProcessCpuSeconds(server->pid()) - serverBefore;
      *log = LogWithoutTarget(remote->Log());
      // Untimed in the round: the same client with nothing left to do.
      if (idle) idle->push_back(remote->Press(args).cost.cpu);
      server.reset();
      return run.cost;
    };
  };
  const bench::Rounds result = bench::RunRounds(
      rounds, {{kLocal, [&] { fresh(local.dir() / "data/0001.zdb"); },
                [&] {
                  const bench::Cost cost = local.Press({"--no-backup"}).cost;
                  localLog = LogWithoutTarget(local.Log());
                  return cost;
                }},
               {kNetwork, startServer,
                networkPress({"--no-backup"}, &clients, &networkLog, &idleCpus)},
               {kAtServer, startServer,
                networkPress({"--no-backup", "--at-server"}, &atServerClients, &atServerLog,
                             nullptr)}});
  const auto median = [](const std::vector<bench::Cost>& costs, auto figure) {
    std::vector<double> values;
    for (const bench::Cost& cost : costs) values.push_back(figure(cost));
    return bench::Median(values);
  };
  const auto share = [](const bench::Cost& cost) { return cost.cpu / cost.wall; };
  const auto cpu = [](const bench::Cost& cost) { return cost.cpu; };
  figures->clientShare = median(clients, share);
  figures->atServerShare = median(atServerClients, share);
  figures->clientCpu = median(clients, cpu);
  figures->atServerCpu = median(atServerClients, cpu);
  figures->idleCpu = bench::Median(idleCpus);
  figures->sameLog = !localLog.empty() && localLog == networkLog && localLog == atServerLog;
  startServer();
  remote->Wait(remote->Start({"--no-backup"}, {"GRPC_TRACE=api", "GRPC_VERBOSITY=DEBUG"}));
  figures->calls = CallsIn(remote->logFile());
  server.reset();
  return result;
}

constexpr const char* kOne = "one TCP/IP press";
constexpr const char* kFour = "four TCP/IP presses at once";
constexpr int kSideBySide = 4;

// One press against four presses of four databases at once, all over
// TCP/IP to one zelvan-server started for the round on fresh copies.
bench::Rounds SideBySideRounds(const fs::path& dir, const std::string& sample, int rounds) {
  const fs::path serverDir = dir / "side-server";
  fs::create_directories(serverDir / "data");
  {
    std::ofstream ini(serverDir / "zelvan-server.ini");
    ini << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n";
    for (int i = 1; i <= kSideBySide; ++i) ini << "db" << i << "=data/db" << i << ".zdb\n";
  }
  std::unique_ptr<ff::server::ServerProcess> server;
  std::vector<std::unique_ptr<bench::PressProgram>> programs;
  const auto fresh = [&] {
    server.reset();
    programs.clear();
    for (int i = 1; i <= kSideBySide; ++i) {
      const std::string file = (serverDir / "data" / ("db" + std::to_string(i) + ".zdb")).string();
      for (const char* suffix : {"-wal", "-shm"}) fs::remove(file + suffix);
      fs::copy_file(sample, file, fs::copy_options::overwrite_existing);
    }
    server = std::make_unique<ff::server::ServerProcess>((serverDir / "zelvan-server.ini").string(),
                                                         (serverDir / "server.log").string());
    for (int i = 1; i <= kSideBySide; ++i) {
      const fs::path folder = dir / ("side-" + std::to_string(i));
      fs::remove_all(folder);
      programs.push_back(std::make_unique<bench::PressProgram>(
          folder, ZELVAN_UPDATER, "unused", server->address(), "db" + std::to_string(i)));
    }
  };
  // The presses of `count` programs at once: wall until the last ends,
  // CPU of them all and of the server.
  const auto presses = [&](int count) {
    const double serverBefore = ProcessCpuSeconds(server->pid());
    const auto start = std::chrono::steady_clock::now();
    std::vector<bench::Child> children;
    for (int i = 0; i < count; ++i) children.push_back(programs[i]->Start({"--no-backup"}));
    Cost cost;
    for (int i = 0; i < count; ++i) cost.cpu += programs[i]->Wait(children[i]).cost.cpu;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu += ProcessCpuSeconds(server->pid()) - serverBefore;
    server.reset();
    return cost;
  };
  return bench::RunRounds(rounds, {{kOne, fresh, [&] { return presses(1); }},
                                   {kFour, fresh, [&] { return presses(kSideBySide); }}});
}

// A figure of the table work: one run each side.
void Report(const char* what, const Cost& local, const Cost& network) {
  std::printf(
      "%s (one run each): single-user %.3f s wall %.3f s cpu; TCP/IP %.3f s wall %.3f s cpu\n",
      what, local.wall, local.cpu, network.wall, network.cpu);
  std::printf("RATIO TCP/IP / single-user, %s: %.2f wall, %.2f cpu (load %.2f)\n", what,
              network.wall / local.wall, network.cpu / local.cpu, bench::LoadAverage());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The TCP/IP protocol against the single-user one: table work on TABLE_ROWS rows and "
      "the whole press on a sample of SAMPLE_ROWS rows.",
      "net_bench"};
  std::int64_t tableRows = 100000, sampleRows = 100000;
  int rounds = 3;
  std::int64_t sideRows = 20000;
  bench::AddRows(app, "TABLE_ROWS", tableRows,
                 "Rows of the table read, appended to and restructured");
  bench::AddRows(app, "SAMPLE_ROWS", sampleRows,
                 "Rows in each large store table of the pressed sample");
  app.add_option("--side-by-side-rows", sideRows,
                 "Rows in each large store table of the four databases pressed at once")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{100'000'000}));
  bench::AddRounds(app, rounds, "Rounds of the press comparisons");
  const std::string parent = bench::ParseOrExit(app, argc, argv);

  try {
    bench::WorkFolder work(parent, "net_bench");
    const fs::path& dir = work.path();
    std::fprintf(stderr, "table of %lld rows...\n", static_cast<long long>(tableRows));
    CreateTableDatabase((dir / "table.zdb").string(), tableRows);
    std::fprintf(stderr, "sample of %lld rows...\n", static_cast<long long>(sampleRows));
    zelvan::sample::CreateSample4_00((dir / "sample.zdb").string(), {.rows = sampleRows});

    std::fprintf(stderr, "table work...\n");
    const TableCosts tableLocal =
        TableWork(Side(dir / "table-local", (dir / "table.zdb").string(), false), tableRows);
    const TableCosts tableNetwork =
        TableWork(Side(dir / "table-tcp", (dir / "table.zdb").string(), true), tableRows);

    std::fprintf(stderr, "press 4.00 -> 4.45, single-user and TCP/IP...\n");
    PressFigures figures;
    const bench::Rounds press = PressRounds(dir, (dir / "sample.zdb").string(), rounds, &figures);

    std::fprintf(stderr, "one press and four at once on one server, samples of %lld rows...\n",
                 static_cast<long long>(sideRows));
    const std::string sideSample = (dir / "side-sample.zdb").string();
    zelvan::sample::CreateSample4_00(sideSample, {.rows = sideRows});
    const bench::Rounds sideBySide = SideBySideRounds(dir, sideSample, rounds);

    const std::string rows = std::to_string(tableRows) + " rows";
    Report(("read " + rows + " through a table").c_str(), tableLocal.read, tableNetwork.read);
    Report("1000 appends", tableLocal.append, tableNetwork.append);
    Report(("full-copy restructure of " + rows).c_str(), tableLocal.restructure,
           tableNetwork.restructure);
    const std::string what = "4.00 -> 4.45, sample of " + std::to_string(sampleRows) + " rows";
    bench::PrintMedians(press, what);
    bench::PrintRatio(press, kNetwork, kLocal, what, "<= 1.2 wall");
    bench::PrintRatio(press, kAtServer, kLocal, what, "<= 1.2 wall");
    std::printf(
        "CPU of the waiting TCP/IP client / wall of its press, %s: %.1f %%; at the server "
        "%.1f %% (goal <= 2 %%) (%s)\n",
        what.c_str(), 100 * figures.clientShare, 100 * figures.atServerShare,
        bench::LoadText(press).c_str());
    std::printf(
        "CPU of the TCP/IP client, %s: %.1f ms over its press, %.1f ms at the server; run again "
        "with nothing left to do: %.1f ms\n",
        what.c_str(), 1000 * figures.clientCpu, 1000 * figures.atServerCpu,
        1000 * figures.idleCpu);
    const std::string side = "4.00 -> 4.45, samples of " + std::to_string(sideRows) + " rows";
    bench::PrintMedians(sideBySide, side);
    bench::PrintRatio(sideBySide, kFour, kOne, side, "<= 2.2 wall");
    // No trace lines means gRPC did not trace, not a press without calls.
    if (figures.calls > 0)
      std::printf("round trips of a whole press over TCP/IP, %s: %d calls (goal <= 400)\n",
                  what.c_str(), figures.calls);
    else
      std::printf("round trips of a whole press over TCP/IP: not measured (no gRPC API trace)\n");
    std::printf("same press log: %s\n", figures.sameLog ? "yes" : "NO");
    return figures.sameLog ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "net_bench: %s\n", e.what());
    return 1;
  }
}
