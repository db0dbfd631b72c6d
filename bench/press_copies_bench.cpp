// What the press's copies cost, measured in one run on three copies of one
// sample whose large store tables hold N rows (default 1,000,000):
//   - the press 4.00 -> 4.45 alone (no backup);
//   - the same press taking its backup before the first change;
//   - a rehearsal of it, on a private snapshot of the database.
// Each runs single-user through the data module, as the updater does; the
// three logs must be the same and the rehearsed file is left as it was.
// Usage: press_copies_bench [ROWS] [FOLDER]; the work goes to a new folder
// inside FOLDER, removed at the end.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/work.h"
#include "data/tdata.h"
#include "ff/client/components.h"
#include "migration/rehearsal.h"
#include "tools/carry/carry.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;
using bench::Cost;

constexpr const char* kServerName = "ACC@127.0.0.1";

struct Run {
  Cost cost;
  std::vector<std::string> log;
};

// One press (or rehearsal) of `alias` through a data module of its own.
template <typename Press>
Run Measured(const fs::path& dir, const Press& press) {
  zelvan::TData data([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); },
                     dir.string() + "/");
  zelvan::CollectingView view;
  zelvan::RunOutcome outcome = zelvan::RunOutcome::Failed;
  Run run;
  run.cost = bench::Measure([&] { outcome = press(data, view); });
  if (outcome != zelvan::RunOutcome::Completed)
    throw std::runtime_error("the press did not complete: " +
                             (view.causes.empty() ? std::string() : view.causes.back()));
  run.log = view.lines;
  return run;
}

void Report(const char* what, const Cost& cost) {
  std::printf("%s: %.3f s wall, %.3f s cpu\n", what, cost.wall, cost.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The press 4.00 -> " + zelvan::carry::LastRelease() +
                   " with its backup against the press alone, and a rehearsal against the press, "
                   "on a sample of ROWS rows.",
               "press_copies_bench"};
  std::int64_t rows = 1000000;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the sample");
  const std::string parent = bench::ParseOrExit(app, argc, argv);

  try {
    bench::WorkFolder work(parent, "press_copies_bench");
    const fs::path& dir = work.path();
    fs::create_directories(dir / "data");
    std::fprintf(stderr, "sample of %lld rows...\n", static_cast<long long>(rows));
    const std::string sample = (dir / "data/alone.zdb").string();
    zelvan::sample::CreateSample4_00(sample, {.rows = rows});
    const double sampleMb = static_cast<double>(fs::file_size(sample)) / 1e6;
    for (const char* copy : {"backup.zdb", "rehearsed.zdb"}) fs::copy_file(sample, dir / "data" / copy);
    std::ofstream(dir / "Vezedovo.ini")
        << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=127.0.0.1\nAliasName=alone\n"
           "Protocol=LOCAL\n";
    std::ofstream(dir / "zelvan-server.ini")
        << "[Server]\nName=ACC\n[Aliases]\nalone=data/alone.zdb\nbackup=data/backup.zdb\n"
           "rehearsed=data/rehearsed.zdb\n";
    ff::SetSingleUserConfigDir(dir.string() + "/");
    const auto rehearsedBefore = fs::last_write_time(dir / "data/rehearsed.zdb");

    std::fprintf(stderr, "press alone...\n");
    const Run alone = Measured(dir, [](zelvan::TData& data, zelvan::UpgradeView& view) {
      return zelvan::RunUpgrade(data, view, kServerName, "alone", zelvan::StepCatalogue());
    });
    std::fprintf(stderr, "press with its backup...\n");
    std::string backupFile;
    const Run backedUp = Measured(dir, [&](zelvan::TData& data, zelvan::UpgradeView& view) {
      zelvan::PressOptions options;
      options.backup = true;
      options.backupFile = &backupFile;
      return zelvan::RunUpgrade(data, view, kServerName, "backup", zelvan::StepCatalogue(),
                                options);
    });
    std::fprintf(stderr, "rehearsal...\n");
    const Run rehearsal = Measured(dir, [](zelvan::TData& data, zelvan::UpgradeView& view) {
      return zelvan::Rehearse(data, view, kServerName, "rehearsed");
    });

    const bool sameLog = alone.log == backedUp.log && alone.log == rehearsal.log;
    const bool untouched = fs::last_write_time(dir / "data/rehearsed.zdb") == rehearsedBefore;
    const long long n = static_cast<long long>(rows);
    std::printf("sample of %lld rows: %.1f MB; its backup %.1f MB\n", n, sampleMb,
                static_cast<double>(fs::file_size(backupFile)) / 1e6);
    Report("press 4.00 -> 4.45 alone", alone.cost);
    Report("press with its backup", backedUp.cost);
    Report("rehearsal", rehearsal.cost);
    std::printf("RATIO press with backup / press alone, %lld rows: %.2f wall, %.2f cpu (goal <= 1.35)\n",
                n, backedUp.cost.wall / alone.cost.wall, backedUp.cost.cpu / alone.cost.cpu);
    std::printf("RATIO rehearsal / press, %lld rows: %.2f wall, %.2f cpu (goal <= 1.5)\n", n,
                rehearsal.cost.wall / alone.cost.wall, rehearsal.cost.cpu / alone.cost.cpu);
    std::printf("same log: %s; rehearsed file untouched: %s\n", sameLog ? "yes" : "NO",
                untouched ? "yes" : "NO");
    return sameLog && untouched ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "press_copies_bench: %s\n", e.what());
    return 1;
  }
}
