// A fresh database file in a temporary folder, served by an engine under
// the alias "db".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "ff/engine/engine.h"

namespace ff::test {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("ff_engine_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "db.sqlite").string();
    ASSERT_EQ(CreateDatabaseFile(path_), kOk);
    config_.aliases["db"] = path_;
    Reopen();
  }
  void TearDown() override {
    engine_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A new engine over the same file, as after a restart.
  void Reopen() {
    engine_.reset();
    engine_ = CreateEngine(config_);
    ASSERT_EQ(engine_->OpenDatabase("db", &db_), kOk);
  }

  Service& engine() { return *engine_; }

  int Create(const std::string& table, const DataDictionary& dict) {
    return engine_->CreateTable(db_, table, dict.Encode());
  }
  DataDictionary Fetch(const std::string& table) {
    std::string stream;
    EXPECT_EQ(engine_->GetDictionary(db_, table, &stream), kOk);
    return DataDictionary::Decode(stream);
  }
  int Insert(const std::string& table, const std::vector<FieldValue>& values) {
    std::int64_t rowId = 0;
    return engine_->InsertRow(db_, table, values, &rowId);
  }
  std::vector<Row> Rows(const std::string& table) {
    std::vector<Row> rows;
    EXPECT_EQ(engine_->ReadRows(db_, table, 0, 1000000, &rows), kOk);
    return rows;
  }
  // Runs a restructure to its end; the task's result.
  int Restructure(const std::string& table, const DataDictionary& dict,
                  const std::vector<std::string>& map, std::vector<int>* percents = nullptr) {
    TaskId task = -1;
    if (const int refused = engine_->Restructure(db_, table, dict.Encode(), map, &task))
      return refused;
    TaskStatus status;
    do {
      EXPECT_EQ(engine_->GetTaskStatus(task, &status), kOk);
      if (percents) percents->push_back(status.percentDone);
    } while (!status.finished);
    return status.result;
  }

  std::filesystem::path dir_;
  std::string path_;
  ServerConfig config_;
  std::shared_ptr<Service> engine_;
  DatabaseId db_ = 0;
};

}  // namespace ff::test
