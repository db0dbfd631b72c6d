// A step's unit of work and its record in the history: the one place that
// opens, commits and rolls back what a step does.
#pragma once

#include <chrono>
#include <string>

#include "data/run_context.h"
#include "ff/engine/service.h"
#include "migration/driver.h"

namespace zelvan {

// What the history records of a press whose options leave host and user
// empty: this machine's name and the user running the press.
std::string HostName();
std::string UserName();

class StepUnit {
 public:
  // While the unit lives, the step's stamp commits it (RunContext::CommitStamped).
  explicit StepUnit(RunContext& run);
  ~StepUnit();
  StepUnit(const StepUnit&) = delete;
  StepUnit& operator=(const StepUnit&) = delete;

  // Opens the unit for `step`; the step's log starts empty.
  void Open(const MigrationStep& step, const PressOptions& options);
  bool open() const { return open_; }

  // Records the step as `outcome` ("stamped", "withheld") with its log and
  // `closingLine` and commits, in one call: the record is durable with the
  // step or not at all.
  void Commit(const char* outcome, const std::string& closingLine = {});
  // After the step failed: records it as "failed" inside the unit, when
  // that can be done; the unit stays open.
  void RecordFailure();
  // Commits the failed step's work as it stands (its record was made by RecordFailure).
  void KeepAsItStands();
  // Rolls the step back.
  void RollBack();
  // The connection went away: the server rolls the unit back with the session.
  void Abandon() { open_ = false; }

 private:
  // Records the step inside the unit (the unit stays open).
  void Record(const char* outcome, const std::string& closingLine);
  void Fill(const char* outcome, const std::string& closingLine);
  std::string Recording() const;

  RunContext& run_;
  bool open_ = false;
  std::chrono::system_clock::time_point started_;
  ff::HistoryEntry entry_;
};

}  // namespace zelvan
