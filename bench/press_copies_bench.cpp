// What the press's copies cost, on fresh copies of one sample whose large
// store tables hold ROWS rows, each a whole `zelvan-updater --cli` process
// in rounds whose order turns (medians, CPU of the child, load noted):
//   - the press 4.00 -> 4.45 alone (--no-backup);
//   - the default press: the integrity check and the backup before the
//     first change;
//   - a rehearsal of it (--rehearse), on a private snapshot.
// The three logs must hold the same step lines and the rehearsed file is
// left as it was.
// Usage: press_copies_bench [ROWS] [FOLDER] [--rounds N]; the work goes to
// a new folder inside FOLDER, removed at the end.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/press_program.h"
#include "bench/work.h"
#include "tools/carry/carry.h"
#include "tools/sample/sample.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAlone = "press --no-backup";
constexpr const char* kBackedUp = "press with check and backup";
constexpr const char* kRehearsal = "rehearsal";

// The lines of a log that the press itself wrote (its steps), without the
// lines only a rehearsal or a backup adds around them.
std::vector<std::string> StepLines(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log)
    if (line.rfind("Verze ", 0) == 0 || line.rfind("Přechod ", 0) == 0) lines.push_back(line);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The press 4.00 -> " + zelvan::carry::LastRelease() +
                   " with its integrity check and backup against the press alone, and a "
                   "rehearsal against the press, on a sample of ROWS rows; whole processes in "
                   "rounds.",
               "press_copies_bench"};
  std::int64_t rows = 100000;
  int rounds = 3;
  bench::AddRows(app, "ROWS", rows, "Rows in each large store table of the sample");
  bench::AddRounds(app, rounds, "Rounds of the comparison");
  const std::string parent = bench::ParseOrExit(app, argc, argv);

  try {
    bench::WorkFolder work(parent, "press_copies_bench");
    const fs::path& dir = work.path();
    std::fprintf(stderr, "sample of %lld rows...\n", static_cast<long long>(rows));
    const std::string sample = (dir / "sample.zdb").string();
    zelvan::sample::CreateSample4_00(sample, {.rows = rows});
    const double sampleMb = static_cast<double>(fs::file_size(sample)) / 1e6;
    const bench::PressProgram program(dir / "program", ZELVAN_UPDATER, "data/0001.zdb");
    const fs::path database = program.dir() / "data/0001.zdb";
    const auto fresh = [&] { bench::CopyDatabase(sample, database); };

    std::vector<std::string> aloneLog, backedUpLog, rehearsalLog;
    double backupMb = 0;
    bool untouched = true;
    const bench::Rounds result = bench::RunRounds(
        rounds, {{kAlone, fresh,
                  [&] {
                    const bench::Cost cost = program.Press({"--no-backup"}).cost;
                    aloneLog = program.Log();
                    return cost;
                  }},
                 {kBackedUp, fresh,
                  [&] {
                    const bench::Cost cost = program.Press({}).cost;
                    backedUpLog = program.Log();
                    for (const auto& entry : fs::directory_iterator(program.dir() / "backups"))
                      backupMb = static_cast<double>(fs::file_size(entry.path())) / 1e6;
                    return cost;
                  }},
                 {kRehearsal, fresh, [&] {
                    const auto before = fs::last_write_time(database);
                    const bench::Cost cost = program.Press({"--rehearse"}).cost;
                    rehearsalLog = program.Log();
                    untouched = untouched && fs::last_write_time(database) == before;
                    return cost;
                  }}});

    const bool sameLog = !StepLines(aloneLog).empty() &&
                         StepLines(aloneLog) == StepLines(backedUpLog) &&
                         StepLines(aloneLog) == StepLines(rehearsalLog);
    const std::string what = std::to_string(rows) + " rows";
    std::printf("sample of %s: %.1f MB; its backup %.1f MB\n", what.c_str(), sampleMb, backupMb);
    bench::PrintMedians(result, what);
    bench::PrintRatio(result, kBackedUp, kAlone, what, "<= 1.35");
    bench::PrintRatio(result, kRehearsal, kAlone, what, "<= 1.5");
    std::printf("same step lines: %s; rehearsed file untouched: %s\n", sameLog ? "yes" : "NO",
                untouched ? "yes" : "NO");
    return sameLog && untouched ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "press_copies_bench: %s\n", e.what());
    return 1;
  }
}
