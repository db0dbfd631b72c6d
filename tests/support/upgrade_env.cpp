/*
 * Builds a throwaway program folder and gives tests two routes to the database in it. The data
 * module, made by data(), runs upgrades for Press and CarryTo; service() and db() open the same
 * file directly, so a test can prepare or inspect tables without the module. Both routes are
 * opened on first use and wrap their service around the same fault plan. The table helpers all go
 * through db(), so the database file must exist before the first of them is called.
 */
#include "tests/support/upgrade_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "data/schema.h"
#include "ff/client/components.h"
#include "ff/dictionary/result.h"
#include "ff/routing/engine.h"
#include "tools/sample/sample.h"

namespace zelvan::testing {
namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

UpgradeEnv::UpgradeEnv(EnvOptions options) : options_(std::move(options)) {
  std::string pattern = (fs::temp_directory_path() / "zelvan-test-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so `pattern` holds the folder's path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern + "/";
  fs::create_directories(dir_ + "data");
  dbPath_ = dir_ + "data/0001";
  // Only the Vezedovo= line follows the chosen store. The alias stays 0001 for store 0002 too, and
  // zelvan-server.ini maps it to data/0001, the file `dbPath_` names.
  WriteFile(dir_ + "Vezedovo.ini",
            "[Vezedovo]\nServerName=ACC\nVezedovo=" + options_.store +
                "\nHost=127.0.0.1\nAliasName=0001\nProtocol=LOCAL\n");
  WriteFile(dir_ + "zelvan-server.ini", "[Server]\nName=ACC\n[Aliases]\n0001=data/0001\n");
  if (options_.createDatabase)
    sample::CreateSample4_00(dbPath_, {.rows = options_.rows, .store = options_.store});
}

UpgradeEnv::~UpgradeEnv() {
  // The data module goes first, then the direct handle, and the files last, so neither route still
  // has the database open when its folder is removed. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  data_.reset();
  if (service_ && db_) (void)service_->CloseDatabase(db_);  // the folder goes anyway
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

TData& UpgradeEnv::data() {
  if (!data_)
    data_ = std::make_unique<TData>(
        [this](const std::string& m) { messages.push_back(m); }, dir_,
        ff::ClientOptions{.configDir = dir_,
                          .serviceWrapper = [faults = faults_](std::shared_ptr<ff::Service> inner) {
                            return std::make_shared<ff::FaultInjectingService>(std::move(inner),
                                                                               faults);
                          }});
  return *data_;
}

void UpgradeEnv::CarryTo(const std::string& release) {
  std::vector<MigrationStep> steps;
  for (const MigrationStep& step : StepCatalogue())
    if (std::string(step.source) < release) steps.push_back(step);
  // A view of its own keeps the preparation out of `view`, where tests look at what their press
  // recorded.
  RecordingView quiet;
  const RunOutcome outcome = RunUpgrade(data(), quiet, "ACC@127.0.0.1", "0001", steps);
  // A failed ASSERT returns from CarryTo only; the calling test runs on unless it checks for the
  // failure.
  ASSERT_EQ(outcome, RunOutcome::Completed) << "carrying the sample to " << release;
  ASSERT_EQ(Release(), release);
}

RunOutcome UpgradeEnv::Press() { return RunUpgrade(data(), view, "ACC@127.0.0.1", "0001"); }

RunOutcome UpgradeEnv::Press(const std::vector<MigrationStep>& steps) {
  return RunUpgrade(data(), view, "ACC@127.0.0.1", "0001", steps);
}

ff::Service& UpgradeEnv::service() {
  if (!service_)
    service_ = std::make_shared<ff::FaultInjectingService>(ff::LocalService(dir_), faults_);
  return *service_;
}

ff::DatabaseId UpgradeEnv::db() {
  // An id of 0 stands for "not opened yet".
  if (!db_) ff::Check(service().OpenDatabase("0001", &db_), "opening alias 0001");
  return db_;
}

std::string UpgradeEnv::Release() {
  std::vector<ff::Row> rows;
  ff::Check(service().ReadRows(db(), "VLA0000", 0, 1, &rows), "reading VLA0000");
  if (rows.empty()) return {};
  // Row values are held by position, so the column is looked up in the table's own dictionary. A
  // table with no row, or a value that is not a string, gives an empty release.
  const int position = Dictionary("VLA0000").FieldIndex("VLA_VER");
  const ff::Value& v = rows[0].values.at(position);
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

void UpgradeEnv::SetRelease(const std::string& release) {
  std::vector<ff::Row> rows;
  ff::Check(service().ReadRows(db(), "VLA0000", 0, 1, &rows), "reading VLA0000");
  if (rows.empty()) throw std::runtime_error("VLA0000 has no row");
  ff::Check(service().UpdateRow(db(), "VLA0000", rows[0].rowId, {{"VLA_VER", release}}),
            "writing VLA_VER");
}

ff::DataDictionary UpgradeEnv::Dictionary(const std::string& table) {
  std::string stream;
  ff::Check(service().GetDictionary(db(), table, &stream), "dictionary of " + table);
  return ff::DataDictionary::Decode(stream);
}

bool UpgradeEnv::HasTable(const std::string& table) {
  std::string stream;
  // Any result other than kOk counts as "no table", not just a missing one.
  return service().GetDictionary(db(), table, &stream) == ff::kOk;
}

std::vector<ff::Row> UpgradeEnv::Rows(const std::string& table) {
  std::vector<ff::Row> all;
  for (;;) {
    std::vector<ff::Row> batch;
    // Each read continues from the last row id seen, and an empty batch ends the loop. With 2500
    // rows that is batches of 1000, 1000 and 500, then an empty one.
    ff::Check(service().ReadRows(db(), table, all.empty() ? 0 : all.back().rowId, 1000, &batch),
              "reading " + table);
    if (batch.empty()) return all;
    all.insert(all.end(), batch.begin(), batch.end());
  }
}

void UpgradeEnv::AddField(const std::string& table, const std::string& name, ff::FieldType type,
                          int size) {
  ff::DataDictionary dictionary = Dictionary(table);
  std::vector<std::string> map;
  // The map is made before the new field is added: each old field is copied from itself, and the
  // new one has no source.
  for (const ff::FieldDescriptor& f : dictionary.Fields()) map.push_back(f.name + "=" + f.name);
  dictionary.AddField({name, type, size});
  ff::TaskId task = -1;
  ff::Check(service().Restructure(db(), table, dictionary.Encode(), map, &task),
            "restructuring " + table);
  ff::TaskStatus status;
  // Restructure's own result does not cover the work of the task. The loop polls until the task
  // has finished, and only then is its result checked.
  do {
    ff::Check(service().GetTaskStatus(task, &status), "task status");
  } while (!status.finished);
  ff::Check(status.result, "restructure task of " + table);
}

void UpgradeEnv::InjectFault(ff::FaultPoint point) {
  // InjectFault goes through the `service_` pointer, which is null until service() has run.
  service();  // made on first use
  ff::Check(service_->InjectFault(point), "injecting a fault");
}

void UpgradeEnv::CreateEmptyDatabase() {
  ff::Check(ff::CreateDatabaseFile(dbPath_), "creating " + dbPath_);
}

void UpgradeEnv::CreateTable(const std::string& name, const std::vector<FieldDescriptor>& fields,
                             const std::vector<IndexDescriptor>& indexes) {
  const auto dictionary = ff::DataDictionary::Of(8192, fields, indexes);
  ff::Check(service().CreateTable(db(), name, dictionary.Encode()), "creating " + name);
}

void UpgradeEnv::Insert(const std::string& table, const std::vector<ff::FieldValue>& values) {
  std::int64_t rowId = 0;
  ff::Check(service().InsertRow(db(), table, values, &rowId), "inserting into " + table);
}

void UpgradeEnv::CreateOwnerTable(const std::optional<std::string>& release) {
  CreateTable("VLA0000", {{"VLA_VER", ff::FieldType::String, 10}});
  // Without a release the table stays empty: Release() then returns an empty string and SetRelease
  // throws.
  if (release) Insert("VLA0000", {{"VLA_VER", *release}});
}

std::vector<std::string> Lines(std::initializer_list<const char*> lines) {
  // The two pointers cannot convert to std::string, so the braces pick the vector's range
  // constructor and each C string becomes one element.
  return {lines.begin(), lines.end()};
}

}  // namespace zelvan::testing
