// The whole upgrade from 4.00 to the chain's last release, measured in one run:
//   - one press on a sample whose large store tables hold N rows (default
//     1,000,000) against the same changes as an SQL script run by the
//     sqlite3 shell on a copy of the same database;
//   - the same on a sample of 1,000 rows, to show how the cost grows;
//   - peak resident memory of each press.
// The script holds the CREATE TABLE, ALTER TABLE ADD COLUMN, CREATE INDEX,
// INSERT and UPDATE statements that make the press's changes; it is
// written out beside the databases, and the schema it leaves is checked
// against the press's.
// Usage: chain_bench [ROWS] [FOLDER]; the work goes to a new folder inside
// FOLDER, which keeps only the scripts afterwards.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/measure.h"
#include "bench/schema_script.h"
#include "bench/work.h"
#include "tools/carry/carry.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;
using bench::Cost;
using bench::Measure;
using bench::PeakRssMb;
using bench::ResetPeakRss;


void CopyDatabase(const std::string& from, const std::string& to) {
  for (const char* suffix : {"", "-wal"})
    if (fs::exists(from + suffix))
      fs::copy_file(from + suffix, to + suffix, fs::copy_options::overwrite_existing);
}

struct Run {
  std::int64_t rows = 0;
  Cost press, script;
  double peakMb = 0;
  bool sameSchema = false;
};

Run PressAndScript(const fs::path& dir, std::int64_t rows) {
  const std::string tag = std::to_string(rows);
  const std::string pressed = (dir / ("press-" + tag + ".db")).string();
  const std::string scripted = (dir / ("script-" + tag + ".db")).string();
  const std::string scriptFile = (dir / ("chain-" + tag + ".sql")).string();

  std::fprintf(stderr, "sample of %lld rows...\n", static_cast<long long>(rows));
  zelvan::sample::CreateSample4_00(pressed, {.rows = rows});
  CopyDatabase(pressed, scripted);

  Run run;
  run.rows = rows;
  const std::string& last = zelvan::carry::LastRelease();
  std::fprintf(stderr, "press 4.00 -> %s...\n", last.c_str());
  ResetPeakRss();
  run.press = Measure([&] { zelvan::carry::CarryToRelease(pressed, last); });
  run.peakMb = PeakRssMb();

  std::ofstream(scriptFile) << zelvan::bench::ScriptFromDifference(scripted, pressed);
  std::fprintf(stderr, "sqlite3 shell with %s...\n", scriptFile.c_str());
  const std::string command = "sqlite3 -bail '" + scripted + "' < '" + scriptFile + "'";
  int status = 0;
  run.script = Measure([&] { status = std::system(command.c_str()); });
  if (status != 0) {
    std::fprintf(stderr, "the sqlite3 shell failed on %s\n", scriptFile.c_str());
    std::exit(1);
  }
  run.sameSchema = zelvan::bench::SchemaText(scripted) == zelvan::bench::SchemaText(pressed);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The whole press 4.00 -> " + zelvan::carry::LastRelease() +
                   " against the same changes as a script for the sqlite3 shell, at 1000 and ROWS "
                   "rows, with peak memory.",
               "chain_bench"};
  std::int64_t rows = 1000000;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the large sample");
  bench::WorkFolder work(bench::ParseOrExit(app, argc, argv), "chain_bench");
  const fs::path& dir = work.path();
  const Run small = PressAndScript(dir, 1000);
  const Run large = PressAndScript(dir, rows);
  // The databases go; the scripts stay for reading.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() != ".sql") fs::remove(entry.path());
  work.Keep();

  for (const Run& run : {small, large}) {
    const long long n = static_cast<long long>(run.rows);
    std::printf("press 4.00 -> %s, %lld rows: %.3f s wall, %.3f s cpu; peak memory %.1f MB\n",
                zelvan::carry::LastRelease().c_str(), n, run.press.wall, run.press.cpu, run.peakMb);
    std::printf("sqlite3 shell script, %lld rows: %.3f s wall, %.3f s cpu; same schema: %s\n", n,
                run.script.wall, run.script.cpu, run.sameSchema ? "yes" : "NO");
    std::printf("RATIO press / script, %lld rows: %.2f wall, %.2f cpu (goal <= 1.25)\n", n,
                run.press.wall / run.script.wall, run.press.cpu / run.script.cpu);
  }
  std::printf("RATIO press %lld rows / press 1000 rows: %.1f wall, %.1f cpu\n",
              static_cast<long long>(rows), large.press.wall / small.press.wall,
              large.press.cpu / small.press.cpu);
  std::printf("scripts in %s\n", dir.string().c_str());
  std::printf("PEAK resident memory of the press: %.1f MB at 1000 rows, %.1f MB at %lld rows\n",
              small.peakMb, large.peakMb, static_cast<long long>(rows));
  return small.sameSchema && large.sameSchema ? 0 : 1;
}
