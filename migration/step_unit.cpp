/*
 * Wraps a migration step in one database transaction and builds its history entry. Open starts the
 * transaction and sets the step, host and user; Commit and RecordFailure complete the entry
 * through Fill, from the run's StepLog. Commit, KeepAsItStands or RollBack ends the transaction,
 * and open_ keeps the stamp hook from committing outside one.
 */
#include "migration/step_unit.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "ff/dictionary/result.h"
#include "ff/util/utc_time.h"

namespace zelvan {
namespace {

using Clock = std::chrono::system_clock;

// "2026-12-15T05:12:03.250Z"
std::string IsoUtc(Clock::time_point when) {
  const std::string seconds = ff::UtcTime(Clock::to_time_t(when), "%Y-%m-%dT%H:%M:%S");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
      1000;
  char millis[8];
  // Zero padding keeps three digits: 7 ms gives ".007Z".
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms));
  return seconds + millis;
}

}  // namespace

// Both are looked up once a process: every step's record names them, and
// the user's entry is read from the account database.
std::string HostName() {
  static const std::string name = [] {
    // Zero-filled and passed one byte short, so a truncated name still ends in a null.
    char host[256] = {};
    return std::string(::gethostname(host, sizeof host - 1) == 0 ? host : "");
  }();
  return name;
}

std::string UserName() {
  static const std::string name = [] {
    // A user without an account entry is named by number: uid 1000 gives "1000".
    if (const passwd* entry = ::getpwuid(::getuid())) return std::string(entry->pw_name);
    return std::to_string(::getuid());
  }();
  return name;
}

StepUnit::StepUnit(RunContext& run) : run_(run) {
  run_.CommitStamped = [this](const std::string& closingLine) {
    if (open_) Commit("stamped", closingLine);
  };
}

// The hook captured this, so it must not outlive the unit.
StepUnit::~StepUnit() { run_.CommitStamped = nullptr; }

void StepUnit::Open(const MigrationStep& step, const PressOptions& options) {
  run_.StepSource = step.source;
  run_.StepTarget = step.target;
  run_.data.ffDatabase.StartTransaction();
  open_ = true;
  started_ = Clock::now();
  entry_ = {};
  entry_.source = step.source;
  entry_.target = step.target;
  entry_.version = options.version;
  entry_.host = options.host.empty() ? HostName() : options.host;
  entry_.user = options.user.empty() ? UserName() : options.user;
  run_.StepLog.clear();
}

void StepUnit::Commit(const char* outcome, const std::string& closingLine) {
  Fill(outcome, closingLine);
  run_.data.ffDatabase.CommitRecorded(entry_, Recording());
  // Cleared only after the commit returns: if that throws, the unit still counts as open.
  open_ = false;
}

void StepUnit::RecordFailure() {
  // An exception while recording stops here, so the caller can still keep or roll back the step.
  try {
    Record("failed", {});
  } catch (const std::exception&) {
  }
}

void StepUnit::KeepAsItStands() {
  open_ = false;
  run_.data.ffDatabase.Commit();
}

void StepUnit::RollBack() {
  open_ = false;
  run_.data.ffDatabase.Rollback();
}

void StepUnit::Record(const char* outcome, const std::string& closingLine) {
  Fill(outcome, closingLine);
  ff::Database& database = run_.data.ffDatabase;
  ff::Check(database.service().AppendHistory(database.Id(), entry_), Recording());
}

void StepUnit::Fill(const char* outcome, const std::string& closingLine) {
  const Clock::time_point ended = Clock::now();
  entry_.started = IsoUtc(started_);
  entry_.ended = IsoUtc(ended);
  entry_.durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(ended - started_).count();
  entry_.outcome = outcome;
  entry_.log = run_.StepLog;
  // Added to the entry alone. StepLog stays as it was, so a refill after a failed commit drops
  // this line: 5 logged lines give 6 here, then 5 under "failed".
  if (!closingLine.empty()) entry_.log.push_back(closingLine);
}

std::string StepUnit::Recording() const {
  return "Recording step " + entry_.source + " in the history";
}

}  // namespace zelvan
