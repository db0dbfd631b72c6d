// A fresh database served by an engine under the alias "db", behind the
// fault injector, on either storage: a file in a temporary folder, or a
// schema of the test cluster.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "ff/engine/fault_injection.h"
#include "ff/routing/engine.h"
#include "tests/ff_engine/storage_under_test.h"

namespace ff::test {

class EngineTest : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name = name.substr(0, name.find('/'));
    dir_ = std::filesystem::temp_directory_path() /
           ("ff_engine_" + std::to_string(::getpid()) + "_" + name +
            (GetParam() == Storage::Sqlite ? "" : "_pg"));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    storage_ = std::make_unique<ScratchStorage>(GetParam(), dir_, "db");
    path_ = storage_->location();
    ASSERT_EQ(CreateDatabaseFile(path_), kOk);
    config_.aliases["db"] = path_;
    config_.backupDir = (dir_ / "backups").string();  // beside the file, for either storage
    Reopen();
  }
  void TearDown() override {
    engine_.reset();
    plain_.reset();
    handle_.reset();
    storage_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A new engine over the same file, as after a restart.
  void Reopen() {
    engine_.reset();
    plain_.reset();
    const auto hooks = std::make_shared<EngineHooks>();
    handle_.emplace(config_, EngineOptions{.hooks = hooks});
    plain_ = handle_->NewSession();
    engine_ = std::make_shared<FaultInjectingService>(plain_, std::make_shared<FaultPlan>(hooks));
    ASSERT_EQ(engine_->OpenDatabase("db", &db_), kOk);
  }

  FaultInjectingService& engine() { return *engine_; }
  // Another session of the same engine (outside the fault injector).
  std::shared_ptr<Service> OtherSession() { return handle_->NewSession(); }
  // The engine behind the sessions.
  const Engine& handle() const { return *handle_; }

  Status Create(const std::string& table, const DataDictionary& dict) {
    return engine_->CreateTable(db_, table, dict.Encode());
  }
  DataDictionary Fetch(const std::string& table) {
    std::string stream;
    EXPECT_EQ(engine_->GetDictionary(db_, table, &stream), kOk);
    return DataDictionary::Decode(stream);
  }
  Status Insert(const std::string& table, const std::vector<FieldValue>& values) {
    std::int64_t rowId = 0;
    return engine_->InsertRow(db_, table, values, &rowId);
  }
  std::vector<Row> Rows(const std::string& table) {
    std::vector<Row> rows;
    EXPECT_EQ(engine_->ReadRows(db_, table, 0, 1000000, &rows), kOk);
    return rows;
  }
  // Runs a restructure to its end; the refusal, or the task's result.
  Status Restructure(const std::string& table, const DataDictionary& dict,
                  const std::vector<std::string>& map, std::vector<int>* percents = nullptr) {
    TaskId task = -1;
    if (Status refused = engine_->Restructure(db_, table, dict.Encode(), map, &task); !refused.ok())
      return refused;
    TaskStatus status;
    do {
      EXPECT_EQ(engine_->GetTaskStatus(task, &status), kOk);
      if (percents) percents->push_back(status.percentDone);
    } while (!status.finished);
    return Status::FromCode(status.result);
  }

  std::filesystem::path dir_;
  std::unique_ptr<ScratchStorage> storage_;
  std::string path_;  // the alias value: a file or a URI
  EngineConfig config_;
  std::optional<Engine> handle_;
  std::shared_ptr<Service> plain_;
  std::shared_ptr<FaultInjectingService> engine_;
  DatabaseId db_ = 0;
};

// Every engine test runs on both storages.
#define ZELVAN_ON_BOTH_STORAGES(Suite)                                                      \
  INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(Storage::Sqlite, Storage::Postgres), \
                           StorageName)

}  // namespace ff::test
