// The whole press 4.00 -> 4.45 on PostgreSQL, on a private cluster
// (scripts/pg-cluster.sh), against the same changes as a psql script
// written from the chain's declared changes (not from the press's result),
// and against the press on SQLite:
//   - `zelvan-updater --cli --no-backup` on a schema, `psql -f script.sql`
//     on another, and the press on a SQLite file of the same sample, each a
//     whole process on a fresh copy (restored from one dump of the sample),
//     in rounds whose order turns; CPU counts the child and the cluster's
//     processes; medians and the load are printed;
//   - afterwards, untimed: the script's schema equals the press's in layout
//     and contents.
// Usage: pg_chain_bench [ROWS] [FOLDER] [--rounds N]
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/declared_chain.h"
#include "bench/measure.h"
#include "bench/pg_script.h"
#include "bench/press_program.h"
#include "bench/work.h"
#include "ff/pg/pg_connection.h"
#include "tools/carry/carry.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;
using bench::Cost;
using bench::Measure;

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

// CPU seconds of a process (with its reaped children) from /proc/PID/stat;
// *parent is its parent's id.
double ProcessCpu(const std::string& pid, bool withChildren, long* parent) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 17; ++i) {
    if (i == 4) *parent = std::stol(field);
    if (i == 14 || i == 15 || (withChildren && (i == 16 || i == 17))) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The cluster's CPU so far: its postmaster, the backends it reaped and those running.
double ClusterCpu(long postmaster) {
  long parent = 0;
  double total = ProcessCpu(std::to_string(postmaster), true, &parent);
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const double cpu = ProcessCpu(entry->d_name, false, &parent);
      if (parent == postmaster) total += cpu;
    }
    closedir(proc);
  }
  return total;
}

constexpr const char* kPress = "press on PostgreSQL";
constexpr const char* kScript = "psql script";
constexpr const char* kSqlite = "press on SQLite";

// Runs a program to its end; throws unless it exits 0.
void MustRun(const std::vector<std::string>& argv, const std::string& log) {
  if (bench::RunProcess(argv, {.output = log}).status != 0)
    throw std::runtime_error(argv.front() + " failed; see " + log);
}

int Main(int argc, char** argv) {
  CLI::App app{"The whole press 4.00 -> " + zelvan::carry::LastRelease() +
                   " on PostgreSQL against the same changes as a psql script written from the "
                   "chain's declared changes, and against the press on SQLite; whole processes "
                   "in rounds.",
               "pg_chain_bench"};
  std::int64_t rows = 100000;
  int rounds = 3;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the sample");
  bench::AddRounds(app, rounds, "Rounds of the comparison");
  bench::WorkFolder work(bench::ParseOrExit(app, argc, argv), "pg_chain_bench");
  const fs::path& dir = work.path();
  // The cluster's server runs as the postgres user when this runs as root.
  fs::permissions(dir, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  const std::string cluster = (dir / "cluster").string();
  const std::string clusterScript = ZELVAN_PG_CLUSTER_SCRIPT;
  std::string uri = Run("bash '" + clusterScript + "' start '" + cluster + "' | tail -1");
  while (!uri.empty() && uri.back() == '\n') uri.pop_back();
  if (uri.empty()) throw std::runtime_error("the cluster did not start");
  struct StopCluster {
    std::string command;
    ~StopCluster() { Run(command); }
  } stop{"bash '" + clusterScript + "' stop '" + cluster + "'"};
  long postmaster = 0;
  std::ifstream(cluster + "/data/postmaster.pid") >> postmaster;
  const auto clusterCpu = [&] { return ClusterCpu(postmaster); };
  const auto schemaUri = [&](const std::string& schema) {
    return uri + "?options=-csearch_path%3D" + schema;
  };
  const std::string psql = bench::OnPath("psql"), pgDump = bench::OnPath("pg_dump"),
                    pgRestore = bench::OnPath("pg_restore");
  if (psql.empty() || pgDump.empty() || pgRestore.empty())
    throw std::runtime_error("psql, pg_dump or pg_restore is not on PATH");

  // One sample, dumped; each fresh copy is restored from the dump and renamed.
  std::fprintf(stderr, "samples of %lld rows...\n", static_cast<long long>(rows));
  zelvan::sample::CreateSample4_00(schemaUri("sample"), {.rows = rows});
  const std::string file = (dir / "sample.zdb").string();
  zelvan::sample::CreateSample4_00(file, {.rows = rows});
  const auto conn = ff::pg::Connection::Open(uri);
  const std::string scriptFile = (dir / "chain.sql").string();
  std::ofstream(scriptFile) << zelvan::bench::PgScript(
      zelvan::bench::PlanChain(zelvan::bench::PgReadCatalog(*conn, "sample")));
  const std::string dump = (dir / "sample.pgdump").string(), log = (dir / "tools.log").string();
  MustRun({pgDump, "--format=custom", "--schema=sample", "--file=" + dump, uri}, log);
  conn->Exec("DROP SCHEMA sample CASCADE");
  const auto fresh = [&](const std::string& schema) {
    conn->Exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    MustRun({pgRestore, "--no-owner", "--dbname=" + uri, dump}, log);
    conn->Exec("ALTER SCHEMA sample RENAME TO " + schema);
    conn->Exec("VACUUM ANALYZE");
  };
  const bench::PressProgram pgProgram(dir / "press-pg", ZELVAN_UPDATER, schemaUri("press"));
  const bench::PressProgram sqliteProgram(dir / "press-sqlite", ZELVAN_UPDATER, "data/0001.zdb");
  const fs::path pressedFile = sqliteProgram.dir() / "data/0001.zdb";
  // A process on PostgreSQL: its own CPU and the cluster's while it ran.
  const auto withCluster = [&](const std::function<bench::ProcessRun()>& run) {
    const double before = clusterCpu();
    bench::ProcessRun result = run();
    result.cost.cpu += clusterCpu() - before;
    return result.cost;
  };

  std::fprintf(stderr, "%d rounds...\n", rounds);
  const bench::Rounds result = bench::RunRounds(
      rounds,
      {{kPress, [&] { fresh("press"); },
        [&] { return withCluster([&] { return pgProgram.Press({"--no-backup"}); }); }},
       {kScript, [&] { fresh("script"); },
        [&] {
          return withCluster([&] {
            const bench::ProcessRun run = bench::RunProcess(
                {psql, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scriptFile, schemaUri("script")},
                {.output = (dir / "psql.log").string()});
            if (run.status != 0)
              throw std::runtime_error("psql failed; see " + (dir / "psql.log").string());
            return run;
          });
        }},
       {kSqlite,
        [&] {
          for (const char* suffix : {"-wal", "-shm"}) fs::remove(pressedFile.string() + suffix);
          fs::copy_file(file, pressedFile, fs::copy_options::overwrite_existing);
        },
        [&] { return sqliteProgram.Press({"--no-backup"}).cost; }}});

  std::string problems;
  if (zelvan::bench::PgSchemaText(*conn, "script") != zelvan::bench::PgSchemaText(*conn, "press"))
    problems += "the layouts differ\n";
  problems += zelvan::bench::PgContentDifference(*conn, "press", "script");
  // The work goes; the script stays for reading.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() != ".sql" && entry.path() != cluster) fs::remove_all(entry.path());
  work.Keep();

  const std::string what = std::to_string(rows) + " rows";
  bench::PrintMedians(result, what);
  bench::PrintRatio(result, kPress, kScript, what, rows >= 200000 ? "<= 1.3 cpu" : "");
  bench::PrintRatio(result, kPress, kSqlite, what);
  std::printf("script's schema, %s: %s\n", what.c_str(),
              problems.empty() ? "same layout and contents as the press's" : problems.c_str());
  std::printf("script in %s\n", dir.string().c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pg_chain_bench: %s\n", e.what());
    return 1;
  }
}
