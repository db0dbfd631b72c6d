// The network protocol against the single-user one, the same work in one
// run, each on its own copy of the same database:
//   - reading every row of a table through a table component;
//   - 1000 appends through a table component;
//   - a full-copy restructure of that table, polled without pause;
//   - the whole press 4.00 -> 4.45 on a sample database.
// Time is wall-clock; CPU counts this process and, over the network, the
// zelvan-server child.
// Usage: net_bench [TABLE_ROWS] [SAMPLE_ROWS] [FOLDER]; the work goes to a
// new folder inside FOLDER, removed at the end.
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

#include "data/tdata.h"
#include "ff/client/components.h"
#include "ff/dictionary/result.h"
#include "ff/engine/engine.h"
#include "ff/proto/protocol.h"
#include "bench/measure.h"
#include "bench/work.h"
#include "bench/scratch_database.h"
#include "ff/server/server_process.h"
#include "migration/driver.h"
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
    ff::SetSingleUserConfigDir(dir_.string() + "/");
    const pid_t pid = server_ ? server_->pid() : -1;
    return bench::Measure(work, [pid] { return ProcessCpuSeconds(pid); });
  }

  void Configure(ff::CommsEngine& engine, ff::Database& database) const {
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

Cost PressWork(const Side& side, std::vector<std::string>* log) {
  zelvan::TData data([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); },
                     side.dir());
  zelvan::CollectingView view;
  zelvan::RunOutcome outcome = zelvan::RunOutcome::Failed;
  const Cost cost =
      side.Measure([&] { outcome = zelvan::RunUpgrade(data, view, side.serverName(), "0001"); });
  if (outcome != zelvan::RunOutcome::Completed)
    throw std::runtime_error("the press did not complete: " +
                             (view.errors.empty() ? std::string() : view.errors.back()));
  *log = view.lines;
  return cost;
}

void Report(const char* what, const Cost& local, const Cost& network, const char* goal = "") {
  std::printf("%s: single-user %.3f s wall %.3f s cpu; TCP/IP %.3f s wall %.3f s cpu\n", what,
              local.wall, local.cpu, network.wall, network.cpu);
  std::printf("RATIO TCP/IP / single-user, %s: %.2f wall, %.2f cpu%s\n", what,
              network.wall / local.wall, network.cpu / local.cpu, goal);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The TCP/IP protocol against the single-user one: table work on TABLE_ROWS rows and "
               "the whole press on a sample of SAMPLE_ROWS rows.",
               "net_bench"};
  std::int64_t tableRows = 100000, sampleRows = 100000;
  bench::AddRows(app, "TABLE_ROWS", tableRows, "Rows of the table read, appended to and restructured");
  bench::AddRows(app, "SAMPLE_ROWS", sampleRows, "Rows in each large store table of the pressed sample");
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
    std::vector<std::string> localLog, networkLog;
    const Cost pressLocal =
        PressWork(Side(dir / "press-local", (dir / "sample.zdb").string(), false), &localLog);
    const Cost pressNetwork =
        PressWork(Side(dir / "press-tcp", (dir / "sample.zdb").string(), true), &networkLog);

    const std::string rows = std::to_string(tableRows) + " rows";
    Report(("read " + rows + " through a table").c_str(), tableLocal.read, tableNetwork.read);
    Report("1000 appends", tableLocal.append, tableNetwork.append);
    Report(("full-copy restructure of " + rows).c_str(), tableLocal.restructure,
           tableNetwork.restructure);
    const std::string press =
        "press 4.00 -> 4.45, sample of " + std::to_string(sampleRows) + " rows";
    Report(press.c_str(), pressLocal, pressNetwork, " (goal <= 1.3)");
    std::printf("same press log: %s\n", localLog == networkLog ? "yes" : "NO");
    return localLog == networkLog ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "net_bench: %s\n", e.what());
    return 1;
  }
}
