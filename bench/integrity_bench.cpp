// What the press's integrity check costs, on fresh copies of one 4.00 sample
// whose large store tables hold ROWS rows (default 200,000), as whole
// processes in rounds whose order turns (medians, CPU of the child, load
// noted):
//   - the default press: zelvan-updater --cli, single-user (its check, its
//     backup, the steps 4.00 -> 4.45);
//   - the check alone: zelvan-db verify, the press's check plus verify's
//     layout comparison and its own start (so it overstates the check);
//   - zelvan-db verify --full, the check that matches every index entry
//     with its row, for comparison.
// Printed: the medians and the check's share of the press without it
// (press minus check).
// Usage: integrity_bench [ROWS] [FOLDER] [--rounds N]; the work goes to a
// new folder inside FOLDER, removed at the end.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/measure.h"
#include "bench/press_program.h"
#include "bench/work.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPress = "default press";
constexpr const char* kCheck = "check alone (verify)";
constexpr const char* kFull = "verify --full";

// zelvan-db verify OPTIONS FILE: exit 1, since a 4.00 file lacks the 4.45 layout.
bench::Cost Verify(const std::string& option, const std::string& file) {
  std::vector<std::string> argv = {ZELVAN_DB, "verify", file};
  if (!option.empty()) argv.insert(argv.begin() + 2, option);
  const bench::ProcessRun run = bench::RunProcess(argv);
  if (run.status != 1)
    throw std::runtime_error("zelvan-db verify exited with " + std::to_string(run.status));
  return run.cost;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The press's integrity check against the whole press, on a sample of ROWS rows; "
               "whole processes in rounds.",
               "integrity_bench"};
  std::int64_t rows = 200000;
  int rounds = 3;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the sample");
  bench::AddRounds(app, rounds, "Rounds of the comparison");
  const std::string parent = bench::ParseOrExit(app, argc, argv);

  try {
    bench::WorkFolder work(parent, "integrity_bench");
    const fs::path& dir = work.path();
    std::fprintf(stderr, "sample of %lld rows...\n", static_cast<long long>(rows));
    const std::string sample = (dir / "sample.zdb").string();
    zelvan::sample::CreateSample4_00(sample, {.rows = rows});
    const bench::PressProgram program(dir / "program", ZELVAN_UPDATER, "data/0001.zdb");
    const fs::path database = program.dir() / "data/0001.zdb";
    const auto fresh = [&] { bench::CopyDatabase(sample, database); };

    const bench::Rounds result = bench::RunRounds(
        rounds, {{kPress, fresh, [&] { return program.Press({}).cost; }},
                 {kCheck, fresh, [&] { return Verify("", database.string()); }},
                 {kFull, fresh, [&] { return Verify("--full", database.string()); }}});

    bench::PrintMedians(result, std::to_string(rows) + " rows");
    const bench::Cost press = bench::MedianCost(result, kPress);
    const bench::Cost check = bench::MedianCost(result, kCheck);
    const bench::Cost full = bench::MedianCost(result, kFull);
    const std::string load = bench::LoadText(result);
    std::printf("RATIO check / (press - check): %.2f wall, %.2f cpu (goal <= 0.15) (%s)\n",
                check.wall / (press.wall - check.wall), check.cpu / (press.cpu - check.cpu),
                load.c_str());
    std::printf("RATIO full check / (press - check): %.2f wall, %.2f cpu (%s)\n",
                full.wall / (press.wall - check.wall), full.cpu / (press.cpu - check.cpu),
                load.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "integrity_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
