// Restructure cost on tables of 30 fields, measured in one run:
//   - adding a field at 1,000,000 rows against the same at 1,000 rows;
//   - a full copy (a field's type changed) against SQLite's own
//     INSERT ... SELECT copy of the same table (with the same index);
//   - peak resident memory of the full copy.
// Usage: restructure_bench [ROWS] [FOLDER]; the work goes to a new folder
// inside FOLDER, removed at the end.
#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/measure.h"
#include "bench/work.h"
#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "ff/routing/engine.h"

namespace {

using bench::Cost;
using bench::Measure;
using bench::PeakRssMb;
using bench::ResetPeakRss;
using Clock = std::chrono::steady_clock;


Cost Median(std::vector<Cost> v) {
  Cost m;
  std::sort(v.begin(), v.end(), [](Cost a, Cost b) { return a.wall < b.wall; });
  m.wall = v[v.size() / 2].wall;
  std::sort(v.begin(), v.end(), [](Cost a, Cost b) { return a.cpu < b.cpu; });
  m.cpu = v[v.size() / 2].cpu;
  return m;
}

// 30 fields: 12 strings, 8 integers, 5 doubles, 3 dates, 2 Booleans; one index.
ff::DataDictionary WideTable() {
  ff::DataDictionary dict(8192);
  for (int i = 0; i < 12; ++i) dict.AddField({"S" + std::to_string(i), ff::FieldType::String, 30});
  for (int i = 0; i < 8; ++i) dict.AddField({"I" + std::to_string(i), ff::FieldType::Int32});
  for (int i = 0; i < 5; ++i) dict.AddField({"D" + std::to_string(i), ff::FieldType::Double});
  for (int i = 0; i < 3; ++i) dict.AddField({"T" + std::to_string(i), ff::FieldType::Date});
  for (int i = 0; i < 2; ++i) dict.AddField({"B" + std::to_string(i), ff::FieldType::Boolean});
  dict.AddIndex({.name = "S0X", .keyFields = {0}, .caseInsensitive = false});
  return dict;
}

// Rows straight into the table's columns: the engine's own posting is not
// what is measured here.
void Fill(const std::string& path, const std::string& table, std::int64_t rows) {
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  std::string columns, values;
  for (int i = 0; i < 12; ++i) {
    columns += "\"S" + std::to_string(i) + "\",";
    values += "'text ' || (x * " + std::to_string(i + 7) + " % 100003) || ' of row',";
  }
  for (int i = 0; i < 8; ++i) {
    columns += "\"I" + std::to_string(i) + "\",";
    values += "x % " + std::to_string(30000 + i) + ",";
  }
  for (int i = 0; i < 5; ++i) {
    columns += "\"D" + std::to_string(i) + "\",";
    values += "x / " + std::to_string(i + 3) + ".0,";
  }
  for (int i = 0; i < 3; ++i) {
    columns += "\"T" + std::to_string(i) + "\",";
    values += "date('2000-01-01', '+' || (x % 9000) || ' days'),";
  }
  columns += "\"B0\",\"B1\"";
  values += "x % 2, (x / 2) % 2";
  db.exec("BEGIN");
  db.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
          std::to_string(rows) + ") INSERT INTO \"" + table + "\"(" + columns + ") SELECT " +
          values + " FROM n");
  db.exec("COMMIT");
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");  // measurements start from a clean log
}

void Check(int result, const char* what) {
  if (result != ff::kOk) {
    std::fprintf(stderr, "%s failed: %s\n", what, ff::ResultText(result));
    std::exit(1);
  }
}

void RunTask(ff::Service& engine, ff::DatabaseId db, const std::string& table,
             const ff::DataDictionary& dict, const std::vector<std::string>& map) {
  ff::TaskId task = -1;
  Check(engine.Restructure(db, table, dict.Encode(), map, &task), "restructure");
  ff::TaskStatus status;
  do Check(engine.GetTaskStatus(task, &status), "task status");
  while (!status.finished);
  Check(status.result, "restructure task");
}

std::vector<std::string> IdentityMap(const ff::DataDictionary& dict) {
  std::vector<std::string> map;
  for (const auto& field : dict.Fields()) map.push_back(field.name + "=" + field.name);
  return map;
}


// Median time of adding one more field to a table of `rows` rows.
Cost AddFieldCost(ff::Service& engine, ff::DatabaseId db, const std::string& path,
                       const std::string& table, std::int64_t rows) {
  ff::DataDictionary dict = WideTable();
  Check(engine.CreateTable(db, table, dict.Encode()), "create");
  Fill(path, table, rows);
  // The first rounds after the fill settle caches and the file system's
  // write-back; they are run but not counted.
  constexpr int kWarmUp = 3, kRounds = 12;
  std::vector<Cost> times;
  for (int round = 0; round < kRounds; ++round) {
    ff::DataDictionary next = dict;
    next.AddField({"N" + std::to_string(round), ff::FieldType::Int32});
    const Cost cost = Measure([&] { RunTask(engine, db, table, next, IdentityMap(dict)); });
    if (round >= kWarmUp) times.push_back(cost);
    dict = next;
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Restructure cost on a table of 30 fields: adding a field at 1000 and ROWS rows, a "
               "full copy against SQLite's INSERT ... SELECT, peak memory.",
               "restructure_bench"};
  std::int64_t rows = 1000000;
  bench::AddRows(app, "ROWS", rows, "Rows of the large tables");
  bench::WorkFolder work(bench::ParseOrExit(app, argc, argv), "restructure_bench");
  const std::string path = work / "bench.sqlite";
  Check(ff::CreateDatabaseFile(path), "create database");
  ff::EngineConfig config;
  config.aliases["bench"] = path;
  auto engine = ff::CreateEngine(config);
  ff::DatabaseId db = 0;
  Check(engine->OpenDatabase("bench", &db), "open");

  std::fprintf(stderr, "adding fields at 1000 and %lld rows...\n", static_cast<long long>(rows));
  const Cost addSmall = AddFieldCost(*engine, db, path, "SMALL", 1000);
  const Cost addLarge = AddFieldCost(*engine, db, path, "LARGE", rows);

  // Full copy: one Int32 field becomes a Double. References on a table of
  // the same layout and index: INSERT ... SELECT into a new table (with
  // the index), and that plus dropping the old table and renaming the new
  // one, which is what the engine's full copy does.
  std::fprintf(stderr, "full copy of %lld rows...\n", static_cast<long long>(rows));
  const ff::DataDictionary wide = WideTable();
  Check(engine->CreateTable(db, "HAND", wide.Encode()), "create");
  Fill(path, "HAND", rows);
  Check(engine->CreateTable(db, "COPY", wide.Encode()), "create");
  Fill(path, "COPY", rows);
  Cost sqliteCopy, sqliteRetyped, sqliteSwap;
  {
    SQLite::Database raw(path, SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA synchronous=NORMAL");
    raw.exec("PRAGMA cache_size=-16384");  // as the engine's connection
    raw.exec("PRAGMA secure_delete=FAST");
    const std::string create =
        raw.execAndGet("SELECT sql FROM sqlite_schema WHERE name = 'HAND'").getString();
    std::string columns = create.substr(create.find('('));
    // Both tables read once, so every copy starts from the same warm cache.
    for (const char* table : {"HAND", "COPY"})
      raw.exec(std::string("SELECT sum(length(\"S11\")) FROM \"") + table + "\"");
    // Same layout: SQLite copies the records as they are.
    auto copyInto = [&](const std::string& table, const std::string& layout) {
      return Measure([&] {
        raw.exec("BEGIN");
        raw.exec("CREATE TABLE \"" + table + "\"" + layout);
        raw.exec("INSERT INTO \"" + table + "\" SELECT * FROM \"HAND\"");
        raw.exec("CREATE INDEX \"" + table + "_S0\" ON \"" + table + "\"(\"S0\")");
        raw.exec("COMMIT");
      });
    };
    sqliteCopy = copyInto("PLAIN", columns);
    raw.exec("DROP TABLE \"PLAIN\"");
    // The engine's change: I0 becomes REAL, so every record is rebuilt.
    columns.replace(columns.find("\"I0\" INTEGER"), 12, "\"I0\" REAL");
    sqliteRetyped = copyInto("RETYPED", columns);
    sqliteSwap = Measure([&] {
      raw.exec("BEGIN");
      raw.exec("DROP TABLE \"HAND\"");
      raw.exec("ALTER TABLE \"RETYPED\" RENAME TO \"HAND\"");
      raw.exec("COMMIT");
    });
  }
  ff::DataDictionary retyped(8192);
  for (const auto& f : wide.Fields())
    retyped.AddField({f.name, f.name == "I0" ? ff::FieldType::Double : f.type, f.units});
  retyped.AddIndex({.name = "S0X", .keyFields = {0}, .caseInsensitive = false});
  ResetPeakRss();
  const Cost engineCopy = Measure([&] { RunTask(*engine, db, "COPY", retyped, IdentityMap(wide)); });
  const double peakMb = PeakRssMb();

  engine.reset();

  const long long n = static_cast<long long>(rows);
  std::printf("add field at 1000 rows: %.4f s wall, %.4f s cpu\n", addSmall.wall, addSmall.cpu);
  std::printf("add field at %lld rows: %.4f s wall, %.4f s cpu\n", n, addLarge.wall, addLarge.cpu);
  std::printf("full copy, %lld rows: %.3f s wall, %.3f s cpu\n", n, engineCopy.wall, engineCopy.cpu);
  std::printf("SQLite INSERT ... SELECT, same layout, %lld rows: %.3f s wall, %.3f s cpu\n", n,
              sqliteCopy.wall, sqliteCopy.cpu);
  std::printf("SQLite INSERT ... SELECT, I0 as REAL, %lld rows: %.3f s wall, %.3f s cpu\n", n,
              sqliteRetyped.wall, sqliteRetyped.cpu);
  std::printf("SQLite DROP TABLE old + RENAME new: %.3f s wall, %.3f s cpu\n", sqliteSwap.wall,
              sqliteSwap.cpu);
  std::printf("RATIO add field %lld rows / 1000 rows: %.2f wall, %.2f cpu (goal <= 2)\n", n,
              addLarge.wall / addSmall.wall, addLarge.cpu / addSmall.cpu);
  std::printf("RATIO full copy / INSERT ... SELECT same layout: %.2f wall, %.2f cpu (goal <= 1.3)\n",
              engineCopy.wall / sqliteCopy.wall, engineCopy.cpu / sqliteCopy.cpu);
  std::printf("RATIO full copy / INSERT ... SELECT I0 as REAL: %.2f wall, %.2f cpu (goal <= 1.3)\n",
              engineCopy.wall / sqliteRetyped.wall, engineCopy.cpu / sqliteRetyped.cpu);
  std::printf("RATIO full copy / the same by hand (INSERT ... SELECT I0 as REAL + DROP + RENAME): "
              "%.2f wall, %.2f cpu\n",
              engineCopy.wall / (sqliteRetyped.wall + sqliteSwap.wall),
              engineCopy.cpu / (sqliteRetyped.cpu + sqliteSwap.cpu));
  std::printf("PEAK resident memory of the full copy: %.1f MB (goal < 200)\n", peakMb);
  return 0;
}
