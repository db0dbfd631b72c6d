// The whole upgrade from 4.00 to the chain's last release on PostgreSQL,
// measured in one run on a private cluster (scripts/pg-cluster.sh):
//   - the press on a schema whose sample's large store tables hold N rows
//     (default 1,000,000) against the same changes as an SQL script run by
//     psql on a second schema holding the same sample;
//   - the same press on the same sample in a SQLite file.
// CPU counts this process, its children and the cluster's processes. The
// script is written out beside the work, and the layout it leaves is
// checked against the press's.
// Usage: pg_chain_bench [ROWS] [FOLDER]
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/measure.h"
#include "bench/pg_script.h"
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The whole press 4.00 -> " + zelvan::carry::LastRelease() +
                   " on PostgreSQL against the same changes as a psql script, and against the "
                   "press on SQLite.",
               "pg_chain_bench"};
  std::int64_t rows = 1000000;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the sample");
  bench::WorkFolder work(bench::ParseOrExit(app, argc, argv), "pg_chain_bench");
  const fs::path& dir = work.path();
  // The cluster's server runs as the postgres user when this runs as root.
  fs::permissions(dir, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  const std::string cluster = (dir / "cluster").string();
  const std::string script = ZELVAN_PG_CLUSTER_SCRIPT;
  std::string uri = Run("bash '" + script + "' start '" + cluster + "' | tail -1");
  while (!uri.empty() && uri.back() == '\n') uri.pop_back();
  if (uri.empty()) {
    std::fprintf(stderr, "pg_chain_bench: the cluster did not start\n");
    return 1;
  }
  long postmaster = 0;
  std::ifstream(cluster + "/data/postmaster.pid") >> postmaster;
  const auto serverCpu = [&] { return ClusterCpu(postmaster); };
  const auto schemaUri = [&](const std::string& schema) {
    return uri + "?options=-csearch_path%3D" + schema;
  };

  std::fprintf(stderr, "samples of %lld rows...\n", static_cast<long long>(rows));
  zelvan::sample::CreateSample4_00(schemaUri("bench_press"), {.rows = rows});
  zelvan::sample::CreateSample4_00(schemaUri("bench_script"), {.rows = rows});
  const std::string file = (dir / "press.db").string();
  zelvan::sample::CreateSample4_00(file, {.rows = rows});
  const std::string& last = zelvan::carry::LastRelease();

  std::fprintf(stderr, "press on PostgreSQL...\n");
  const Cost press =
      Measure([&] { zelvan::carry::CarryToRelease(schemaUri("bench_press"), last); }, serverCpu);
  std::fprintf(stderr, "press on SQLite...\n");
  const Cost sqlite = Measure([&] { zelvan::carry::CarryToRelease(file, last); });

  const auto conn = ff::pg::Connection::Open(uri);
  const std::string scriptFile = (dir / "chain.sql").string();
  std::ofstream(scriptFile) << zelvan::bench::PgScriptFromDifference(*conn, "bench_script",
                                                                     "bench_press");
  std::fprintf(stderr, "psql with %s...\n", scriptFile.c_str());
  int status = 0;
  const Cost psql = Measure(
      [&] {
        status = std::system(("psql -X -q -v ON_ERROR_STOP=1 -o /dev/null -f '" + scriptFile +
                              "' '" + uri + "'")
                                 .c_str());
      },
      serverCpu);
  const bool same = zelvan::bench::PgSchemaText(*conn, "bench_script") ==
                    zelvan::bench::PgSchemaText(*conn, "bench_press");

  Run("bash '" + script + "' stop '" + cluster + "'");
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() != ".sql") fs::remove_all(entry.path());
  work.Keep();

  const long long n = static_cast<long long>(rows);
  std::printf("press 4.00 -> %s on PostgreSQL, %lld rows: %.3f s wall, %.3f s cpu\n", last.c_str(),
              n, press.wall, press.cpu);
  std::printf("psql script, %lld rows: %.3f s wall, %.3f s cpu; same layout: %s%s\n", n,
              psql.wall, psql.cpu, same ? "yes" : "NO", status ? " (psql FAILED)" : "");
  std::printf("press on SQLite, %lld rows: %.3f s wall, %.3f s cpu\n", n, sqlite.wall, sqlite.cpu);
  std::printf("RATIO press / psql script on PostgreSQL, %lld rows: %.2f wall, %.2f cpu (goal <= 1.25)\n",
              n, press.wall / psql.wall, press.cpu / psql.cpu);
  std::printf("RATIO press on PostgreSQL / press on SQLite, %lld rows: %.2f wall, %.2f cpu\n", n,
              press.wall / sqlite.wall, press.cpu / sqlite.cpu);
  std::printf("script in %s\n", dir.string().c_str());
  return same && status == 0 ? 0 : 1;
}
