// What the press's integrity check costs: the default press
// (zelvan-updater --cli, single-user: its check, its backup, the steps
// 4.00 -> 4.45) against the same press built with the check switched off
// (zelvan-updater-unchecked, never installed), on fresh copies of one 4.00
// sample whose large store tables hold ROWS rows (default 200,000). Whole
// processes in alternating pairs; medians of each and of the ratio within
// each pair, wall and CPU (user + system of the child), load noted.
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

constexpr const char* kChecked = "default press";
constexpr const char* kUnchecked = "press without the check";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The press against the same press with its integrity check switched off, on a "
               "sample of ROWS rows; whole processes in alternating pairs.",
               "integrity_bench"};
  std::int64_t rows = 200000;
  int rounds = 5;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the sample");
  bench::AddRounds(app, rounds, "Pairs of presses");
  const std::string parent = bench::ParseOrExit(app, argc, argv);

  try {
    bench::WorkFolder work(parent, "integrity_bench");
    const fs::path& dir = work.path();
    std::fprintf(stderr, "sample of %lld rows...\n", static_cast<long long>(rows));
    const std::string sample = (dir / "sample.zdb").string();
    zelvan::sample::CreateSample4_00(sample, {.rows = rows});
    const bench::PressProgram checked(dir / "checked", ZELVAN_UPDATER, "data/0001.zdb");
    const bench::PressProgram unchecked(dir / "unchecked", ZELVAN_UPDATER_UNCHECKED,
                                        "data/0001.zdb");
    const auto contender = [&](const char* name, const bench::PressProgram& program) {
      return bench::Contender{
          name, [&] { bench::CopyDatabase(sample, program.dir() / "data/0001.zdb"); },
          [&] { return program.Press({}).cost; }};
    };

    const bench::Rounds result =
        bench::RunRounds(rounds, {contender(kChecked, checked), contender(kUnchecked, unchecked)});

    const std::string what = std::to_string(rows) + " rows";
    bench::PrintMedians(result, what);
    bench::PrintRatio(result, kChecked, kUnchecked, what, "<= 1.15 wall");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "integrity_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
