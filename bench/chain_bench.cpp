// The whole press 4.00 -> 4.45 against the same changes as a script for
// the sqlite3 shell, written from the chain's declared changes (not from
// the press's result), at 1,000 rows and at ROWS rows:
//   - `zelvan-updater --cli --no-backup`, the default press (integrity
//     check and backup first) and `sqlite3 FILE < script.sql`, each a whole
//     process on a fresh copy of one sample, in rounds whose order turns;
//   - medians of the rounds (CPU: user + system of the child), the load
//     beside each figure, the press's peak memory;
//   - afterwards, untimed: the script's database passes `zelvan-db verify`
//     and equals the press's in layout and contents.
// Usage: chain_bench [ROWS] [FOLDER] [--rounds N]; the work goes to a new
// folder inside FOLDER, which keeps only the scripts afterwards.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/declared_chain.h"
#include "bench/measure.h"
#include "bench/press_program.h"
#include "bench/schema_script.h"
#include "bench/work.h"
#include "tools/carry/carry.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;
using bench::Cost;

constexpr const char* kPressAlone = "press --no-backup";
constexpr const char* kPress = "press with check and backup";
constexpr const char* kScript = "script";

struct Size {
  std::int64_t rows = 0;
  bench::Rounds rounds;
  double peakMb = 0;
  std::string problems;  // what the checks found; empty when all is well
};

Size Compare(const fs::path& dir, std::int64_t rows, int roundCount) {
  const fs::path here = dir / std::to_string(rows);
  fs::create_directories(here);
  const std::string sample = (here / "sample.zdb").string();
  const std::string scripted = (here / "script.zdb").string();
  const std::string scriptFile = (dir / ("chain-" + std::to_string(rows) + ".sql")).string();

  std::fprintf(stderr, "sample of %lld rows...\n", static_cast<long long>(rows));
  zelvan::sample::CreateSample4_00(sample, {.rows = rows});
  std::ofstream(scriptFile) << zelvan::bench::SqliteScript(
      zelvan::bench::PlanChain(zelvan::bench::ReadCatalog(sample)), ZELVAN_FOLD_EXTENSION);
  const bench::PressProgram program(here / "program", ZELVAN_UPDATER, "data/0001.zdb");
  const std::string pressed = (program.dir() / "data/0001.zdb").string();
  const std::string sqlite3 = bench::OnPath("sqlite3");
  if (sqlite3.empty()) throw std::runtime_error("no sqlite3 shell on PATH");

  Size size;
  size.rows = rows;
  const auto press = [&](std::vector<std::string> options) {
    const bench::ProcessRun run = program.Press(options);
    size.peakMb = std::max(size.peakMb, run.peakMb);
    return run.cost;
  };
  std::fprintf(stderr, "%d rounds at %lld rows...\n", roundCount, static_cast<long long>(rows));
  size.rounds = bench::RunRounds(
      roundCount, {{kPressAlone, [&] { bench::CopyDatabase(sample, pressed); },
                    [&] { return press({"--no-backup"}); }},
                   {kPress, [&] { bench::CopyDatabase(sample, pressed); },
                    [&] { return press({}); }},
                   {kScript, [&] { bench::CopyDatabase(sample, scripted); },
                    [&] {
                      const bench::ProcessRun run = bench::RunProcess(
                          {sqlite3, "-bail", scripted},
                          {.input = scriptFile, .output = (here / "script.log").string()});
                      if (run.status != 0)
                        throw std::runtime_error("the sqlite3 shell failed on " + scriptFile +
                                                 ": see " + (here / "script.log").string());
                      return run.cost;
                    }}});

  // The last round left both databases pressed: check the script's.
  const bench::ProcessRun verify = bench::RunProcess({ZELVAN_DB, "verify", scripted},
                                                     {.output = (here / "verify.log").string()});
  if (verify.status != 0) size.problems += "zelvan-db verify refuses the script's database\n";
  if (zelvan::bench::SchemaText(scripted) != zelvan::bench::SchemaText(pressed))
    size.problems += "the layouts differ\n";
  size.problems += zelvan::bench::ContentDifference(pressed, scripted);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The whole press 4.00 -> " + zelvan::carry::LastRelease() +
                   " (zelvan-updater --cli, with and without its backup) against the same "
                   "changes as a script for the sqlite3 shell written from the chain's declared "
                   "changes, at 1000 and ROWS rows, in rounds of whole processes.",
               "chain_bench"};
  std::int64_t rows = 100000;
  int rounds = 3;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the large sample");
  bench::AddRounds(app, rounds, "Rounds of the comparison (each runs every contender once)");
  bench::WorkFolder work(bench::ParseOrExit(app, argc, argv), "chain_bench");
  const fs::path& dir = work.path();
  std::vector<Size> sizes;
  try {
    for (std::int64_t n : {std::int64_t{1000}, rows}) sizes.push_back(Compare(dir, n, rounds));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chain_bench: %s (work kept in %s)\n", e.what(), dir.string().c_str());
    work.Keep();
    return 1;
  }
  // The databases go; the scripts stay for reading.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() != ".sql") fs::remove_all(entry.path());
  work.Keep();

  bool good = true;
  for (const Size& size : sizes) {
    const std::string what = std::to_string(size.rows) + " rows";
    const bool large = size.rows >= 200000;
    bench::PrintMedians(size.rounds, what);
    bench::PrintRatio(size.rounds, kPressAlone, kScript, what,
                      large               ? "<= 1.3 cpu"
                      : size.rows <= 1000 ? "<= 2.0 wall"
                                          : "");
    bench::PrintRatio(size.rounds, kPress, kScript, what, size.rows == 200000 ? "<= 1.6 wall" : "");
    std::printf("PEAK resident memory of the press, %s: %.1f MB%s\n", what.c_str(), size.peakMb,
                size.rows >= 1000000 ? " (goal <= 100 MB)" : "");
    std::printf("script's database, %s: %s\n", what.c_str(),
                size.problems.empty() ? "verified, same layout and contents as the press's"
                                      : size.problems.c_str());
    good = good && size.problems.empty();
  }
  std::printf("scripts in %s\n", dir.string().c_str());
  return good ? 0 : 1;
}
