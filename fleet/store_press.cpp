/*
 * Presses one store and turns the way the run ended into a StoreOutcome. StoreDataModule writes
 * the store's ini and builds the data module from it; PressStore hands callbacks and result
 * pointers to the press, runs it at the server or from here, and puts its RunOutcome into words.
 * StoreView sits between the threads: the press writes lines, gauge and step into it while others
 * read Now, all under one mutex. Its last box text and its line count also decide how a failure is
 * named.
 */
#include "fleet/store_press.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "migration/press_at_server.h"
#include "migration/step.h"

namespace zelvan::fleet {
namespace {

// FailureKind knows a held or damaged store by these words alone: if the messages that carry them
// were reworded, such stores would be told as "failed".
constexpr const char* kHeldPrefix = "another press holds ";
constexpr const char* kDamagedText = "fails its integrity check";

// The failure of a press that ended with the box: what stopped it. The
// integrity check runs beside the backup, after the press announced its
// first change, but always before any step.
std::string FailureKind(bool releaseRead, bool changing, const std::string& cause) {
  // Tested first, so a store whose release was never read is "unreachable" whatever the cause
  // says.
  if (!releaseRead) return "unreachable";
  // A hold counts only before the first change and only at the start of the cause; the integrity
  // text below may stand anywhere in it.
  if (!changing && cause.starts_with(kHeldPrefix)) return "held";
  if (cause.find(kDamagedText) != std::string::npos) return "damaged";
  return "failed";
}

}  // namespace

StoreView::StoreView(std::FILE* log, const std::atomic<bool>* interrupt)
    : log_(log), interrupt_(interrupt) {}

void StoreView::LogLine(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Counted even when there is no log file, because PressStore takes a count of zero to mean that
  // the release was never read.
  ++lines_;
  if (!log_) return;
  std::fprintf(log_, "%s\n", text.c_str());
  // Flushed line by line, so the log can be followed during the press and keeps its last lines if
  // the process dies.
  std::fflush(log_);
}

void StoreView::SetGaugeRange(int minimum, int maximum) {
  std::lock_guard lock(mutex_);
  minimum_ = minimum;
  // The range is at least one wide, which keeps SetGaugePosition from dividing by zero: 0 to 0
  // becomes 0 to 1.
  maximum_ = std::max(maximum, minimum + 1);
  progress_.percent = 0;
}

void StoreView::SetGaugePosition(int position) {
  std::lock_guard lock(mutex_);
  // Whole percents, rounded down: position 3 in a range of 0 to 8 gives 300 / 8 = 37. Positions
  // outside the range end at 0 or 100.
  progress_.percent = std::clamp((position - minimum_) * 100 / (maximum_ - minimum_), 0, 100);
}

void StoreView::ShowError(const std::string& text, const std::string& cause) {
  std::lock_guard lock(mutex_);
  // The cause is kept when there is one, else the text; a later box replaces an earlier one.
  error_ = cause.empty() ? text : cause;
}

void StoreView::SetStep(const std::string& step, int index, int count) {
  std::lock_guard lock(mutex_);
  progress_.step = step;
  progress_.index = index;
  progress_.count = count;
  progress_.percent = 0;
}

Progress StoreView::Now() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock, so step, index and percent belong together; the elapsed time counts
  // from the making of the view.
  Progress now = progress_;
  now.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  return now;
}

std::string StoreView::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::size_t StoreView::LineCount() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string FileName(const std::string& storeName) {
  std::string name = storeName;
  // "Shop 1/2" becomes "Shop_1_2". The cast matters: isalnum is undefined for a negative char,
  // which bytes outside ASCII can be.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  // An empty name or a leading dot gets a '_' in front: ".." becomes "_..", which no longer names
  // the parent folder.
  if (name.empty() || name.front() == '.') name.insert(0, "_");
  return name;
}

std::unique_ptr<TData> StoreDataModule(const FleetStore& store, const std::string& folder,
                                       const std::string& configDir, std::string* error) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  // A server is written name@host: "main@shop-pc" gives ServerName main and Host shop-pc.
  const auto at = store.server.find('@');
  const std::string ini = folder + "/Vezedovo.ini";
  std::ofstream out(ini, std::ios::trunc);
  out << "[Vezedovo]\nServerName=" << store.server.substr(0, at)
      << "\nHost=" << store.server.substr(at + 1) << "\nAliasName=" << store.alias
      << "\nVezedovo=" << store.store << "\nProtocol=" << (store.singleUser() ? "LOCAL" : "TCPIP")
      << "\n";
  // Closed before the check, since buffered text may fail only when it is flushed, and before the
  // module reads the file.
  out.close();
  if (made || !out) {
    *error = "cannot write " + ini + (made ? ": " + made.message() : "");
    return nullptr;
  }
  auto data = std::make_unique<TData>(nullptr, folder, ff::ClientOptions{.configDir = configDir});
  // Without its configuration the module would name the defaults: another
  // database than the store's.
  if (data->ffCommsEngine1.ServerName() != store.server ||
      data->ffDatabase.AliasName() != store.alias || data->StoreCode() != store.store ||
      (data->ffCommsEngine1.GetProtocol() == ff::Protocol::SingleUser) != store.singleUser()) {
    *error = ini + " does not read back as written";
    return nullptr;
  }
  return data;
}

StoreOutcome PressStore(TData& data, const FleetStore& store, StoreView& view, bool backup,
                        bool atServer) {
  StoreOutcome result;
  const auto started = std::chrono::steady_clock::now();
  bool changing = false;
  PressOptions press;
  press.backup = backup;
  // The press fills these fields of the result through pointers, so the result must stay in place
  // until the run is over.
  press.backupFile = &result.backup;
  press.releaseBefore = &result.from;
  press.releaseAfter = &result.to;
  std::string rolledBack;
  press.rolledBack = &rolledBack;
  // Separates "pressed" from "current" when no step was committed, and rules out "held" in
  // FailureKind.
  press.beforeFirstChange = [&] { changing = true; };
  const std::vector<MigrationStep>& chain = StepCatalogue();
  press.beforeStep = [&](const MigrationStep& step) {
    // The step's place in the chain is found by its source release; the third step of the chain is
    // shown as index 3.
    const auto at = std::find_if(chain.begin(), chain.end(), [&](const MigrationStep& s) {
      return std::string(s.source) == step.source;
    });
    view.SetStep(std::string(step.source) + " -> " + step.target,
                 static_cast<int>(at - chain.begin()) + 1, static_cast<int>(chain.size()));
  };
  press.afterStep = [&](const MigrationStep&) { ++result.steps; };
  const std::string& serverName = data.ffCommsEngine1.ServerName();
  // Stays empty when the server did not take the press; RunUpgrade then runs with the same options
  // and view.
  std::optional<RunOutcome> pressed;
  if (atServer && !store.singleUser())
    pressed = PressAtServer(data, view, serverName, store.alias, press);
  const RunOutcome outcome =
      pressed ? *pressed : RunUpgrade(data, view, serverName, store.alias, chain, press);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  switch (outcome) {
    case RunOutcome::Completed:
      result.outcome = result.steps > 0 || changing ? "pressed" : "current";
      break;
    case RunOutcome::Withheld:
      result.outcome = "withheld";
      result.cause = "a step withheld its stamp at release " + result.to;
      break;
    case RunOutcome::NotInChain:
      result.outcome = "outside the chain";
      result.cause = "release \"" + result.from + "\" is not a release of the chain 4.00 to " +
                     chain.back().target;
      break;
    case RunOutcome::Interrupted:
      result.outcome = "interrupted";
      result.cause = (rolledBack.empty() ? "interrupted, no step was open"
                                         : "interrupted, step " + rolledBack + " rolled back") +
                     "; the database holds release " + result.to;
      break;
    case RunOutcome::Stopped:
    case RunOutcome::Failed:
      // The view's last box is the only account of why the run ended.
      result.cause = view.Error();
      // Nothing logged: the release was never read.
      result.outcome = FailureKind(view.LineCount() > 0, changing, result.cause);
      break;
  }
  return result;
}

}  // namespace zelvan::fleet
