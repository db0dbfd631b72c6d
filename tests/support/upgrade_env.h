// Test environment for the data module and the upgrade: a temporary program
// folder with Vezedovo.ini, zelvan-server.ini and a sample database, a data
// module bound to it and a view that records everything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/schema_defs.h"
#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "ff/dictionary/dictionary.h"
#include "ff/engine/fault_injection.h"
#include "ff/engine/service.h"
#include "migration/driver.h"

namespace zelvan::testing {

// Also records the gauge, the pumps and how often the log was emptied.
class RecordingView : public CollectingView {
 public:
  void ClearLog() override {
    CollectingView::ClearLog();
    ++clears;
  }
  void SetGaugeRange(int minimum, int maximum) override {
    gaugeMin = minimum;
    gaugeMax = maximum;
  }
  void SetGaugePosition(int position) override {
    gauge = position;
    gaugePositions.push_back(position);
  }
  void ProcessMessages() override { ++pumps; }

  std::vector<int> gaugePositions;
  int gaugeMin = -1, gaugeMax = -1, gauge = 0, pumps = 0, clears = 0;
};

struct EnvOptions {
  std::string store = "0001";       // Vezedovo= in Vezedovo.ini
  std::int64_t rows = 20;           // rows of the sample's large tables
  bool createDatabase = true;       // lay down a 4.00 sample
};

class UpgradeEnv {
 public:
  explicit UpgradeEnv(EnvOptions options = {});
  ~UpgradeEnv();

  const std::string& dir() const { return dir_; }       // program folder, ends with '/'
  const std::string& dbPath() const { return dbPath_; }  // data/0001

  // The data module (created on first use, after the files are laid down).
  TData& data();
  RecordingView view;
  std::vector<std::string> messages;  // boxes shown by the data module

  // Carries the 4.00 sample to `release` with the catalogue's steps (quietly).
  void CarryTo(const std::string& release);

  // A press of the button with the default server name and alias "0001".
  RunOutcome Press();
  RunOutcome Press(const std::vector<MigrationStep>& steps);

  // Direct access to the database, bypassing the data module.
  ff::Service& service();
  ff::DatabaseId db();
  std::string Release();
  void SetRelease(const std::string& release);
  ff::DataDictionary Dictionary(const std::string& table);
  bool HasTable(const std::string& table);
  std::vector<ff::Row> Rows(const std::string& table);
  // Appends a field to a table through a restructure, waiting for the task.
  void AddField(const std::string& table, const std::string& name, ff::FieldType type, int size = 0);
  // The next call at `point` of the data module's connections (or of
  // service()) fails with kErrInjectedFault.
  void InjectFault(ff::FaultPoint point);

  // Building small databases by hand (with createDatabase = false).
  void CreateEmptyDatabase();
  void CreateTable(const std::string& name, const std::vector<FieldDescriptor>& fields,
                   const std::vector<IndexDescriptor>& indexes = {});
  void Insert(const std::string& table, const std::vector<ff::FieldValue>& values);
  // An owner table VLA0000 holding one row with `release`, or no row.
  void CreateOwnerTable(const std::optional<std::string>& release);

 private:
  EnvOptions options_;
  std::string dir_, dbPath_;
  std::unique_ptr<TData> data_;
  // Faults armed by InjectFault, shared by every service the env wraps.
  std::shared_ptr<ff::FaultPlan> faults_ = std::make_shared<ff::FaultPlan>();
  std::shared_ptr<ff::FaultInjectingService> service_;
  ff::DatabaseId db_ = 0;
};

// The lines a step logs when everything goes well can be compared with this.
std::vector<std::string> Lines(std::initializer_list<const char*> lines);

}  // namespace zelvan::testing
