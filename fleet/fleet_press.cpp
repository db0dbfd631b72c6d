/*
 * Presses the stores phase by phase from one controlling thread, which starts a worker thread per
 * store and alone changes the queue, the rows and the counters behind the limits. PressFleet opens
 * the journal and hands it to FleetPress, whose Run prepares the data modules and then calls
 * RunPhase for the canaries and each wave. RunPhase loops: collect ended presses, decide whether
 * to stop, start what fits, draw. A worker hands back its result by setting its slot's outcome
 * under mutex_; Collect joins it and moves that outcome into the row and the journal.
 */
#include "fleet/fleet_press.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "ff/client/components.h"
#include "ff/dictionary/result.h"
#include "ff/util/text.h"
#include "fleet/journal.h"
#include "fleet/progress_board.h"

namespace zelvan::fleet {
namespace {

using std::chrono::milliseconds;

bool Failed(const StoreOutcome& outcome) { return !outcome.AtEnd(); }

// The order of the press: the canary stores (in the order Canary names
// them), then each wave, lowest first, its stores in file order.
std::vector<std::vector<std::size_t>> Phases(const Fleet& fleet) {
  // The first phase is there even without canaries, since Run takes phases[0] for the canary wave.
  // With stores a, b, c in waves 1, 2, 1 and c as canary, phases[0] holds index 2, wave 1 gives
  // {0} and wave 2 gives {1}.
  std::vector<std::vector<std::size_t>> phases(1);
  std::vector<bool> isCanary(fleet.stores.size(), false);
  for (const std::string& name : fleet.canary)
    for (std::size_t i = 0; i < fleet.stores.size(); ++i)
      if (ff::EqualsIgnoringAsciiCase(fleet.stores[i].name, name) && !isCanary[i]) {
        // Marked so that a canary named twice is queued once and the wave pass below leaves it
        // out.
        isCanary[i] = true;
        phases[0].push_back(i);
      }
  std::map<int, std::vector<std::size_t>> waves;
  for (std::size_t i = 0; i < fleet.stores.size(); ++i)
    if (!isCanary[i]) waves[fleet.stores[i].wave].push_back(i);
  for (auto& [wave, stores] : waves) phases.push_back(std::move(stores));
  return phases;
}

// One press under way. It sits behind a unique_ptr in running_, so the worker's pointer to it
// holds while the map changes; the entry may go only after the join.
struct Running {
  std::thread thread;
  std::unique_ptr<StoreView> view;
  std::FILE* log = nullptr;
  std::optional<StoreOutcome> outcome;  // set by the press's thread when it ends
};

class FleetPress {
 public:
  FleetPress(const Fleet& fleet, const PressRunOptions& options, Journal& journal)
      : fleet_(fleet), options_(options), journal_(journal),
        board_(options.progress, options.table), rows_(fleet.stores.size()),
        states_(fleet.stores.size(), "waiting") {
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].store = &fleet.stores[i];
  }

  std::vector<StoreRow> Run() {
    const std::string folder = std::filesystem::path(fleet_.path).parent_path().string() + "/";
    // Every data module before the first press (see the header).
    std::vector<std::unique_ptr<TData>> modules(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (journal_.Done(fleet_.stores[i].name, &rows_[i].outcome)) {
        rows_[i].earlier = true;
        states_[i] = rows_[i].outcome.outcome + " (earlier)";
        continue;
      }
      std::string error;
      const FleetStore& store = fleet_.stores[i];
      modules[i] = StoreDataModule(store, fleet_.logFolder + "/.stores/" + FileName(store.name),
                                   store.singleUser() ? store.config + "/" : folder, &error);
      // Does not end the run: the reason waits for Start, where the store ends as failed and
      // counts against the budget.
      if (!modules[i]) unusable_[i] = error;
    }
    modules_ = std::move(modules);
    const auto phases = Phases(fleet_);
    for (std::size_t p = 0; p < phases.size(); ++p) {
      RunPhase(phases[p]);
      // Stricter than the budget: one failed canary stops the run whatever FailureBudget allows.
      // The later phases are still run through, so that their stores are marked and journaled as
      // skipped.
      if (p == 0 && stop_.empty())
        for (std::size_t i : phases[0])
          if (!rows_[i].earlier && Failed(rows_[i].outcome)) {
            stop_ = "the canary store " + fleet_.stores[i].name + " did not reach the end";
            break;
          }
    }
    Draw();
    return std::move(rows_);
  }

 private:
  void RunPhase(const std::vector<std::size_t>& phase) {
    std::vector<std::size_t> queue;
    for (std::size_t i : phase)
      if (!rows_[i].earlier) queue.push_back(i);
    std::unique_lock lock(mutex_);
    // Goes on until running_ is empty too, so phases do not overlap and a stop still waits for the
    // presses under way.
    while (!queue.empty() || !running_.empty()) {
      Collect(lock);
      if (stop_.empty() && options_.interrupt && options_.interrupt->load())
        stop_ = "the fleet press was interrupted";
      // With a budget of 0 the first failure stops new starts, with 2 the third does; failures_
      // carries over between phases.
      if (stop_.empty() && failures_ > fleet_.failureBudget)
        stop_ = "the failure budget (" + std::to_string(fleet_.failureBudget) + ") is spent";
      if (!stop_.empty()) {
        for (std::size_t i : queue) Skip(i);
        queue.clear();
      }
      StartWhatFits(&queue);
      lock.unlock();
      Draw();
      lock.lock();
      // The timeout is needed: the interrupt flag notifies nobody, progress has to be redrawn, and
      // a press may end while the lock is released for Draw, its notification unheard.
      if (!running_.empty()) changed_.wait_for(lock, milliseconds(200));
    }
  }

  void Skip(std::size_t i) {
    rows_[i].outcome.outcome = "skipped";
    rows_[i].outcome.cause = stop_;
    states_[i] = "skipped";
    journal_.Finished(fleet_.stores[i].name, rows_[i].outcome);
  }

  // Starts queued stores in order while the limits allow; a single-user
  // store waits until no press runs, and nothing starts beside it.
  void StartWhatFits(std::vector<std::size_t>* queue) {
    // With Concurrency 4 and PerServer 2, three queued stores of server S and then one of T start
    // two of S, pass over the third and start T.
    for (auto it = queue->begin(); it != queue->end();) {
      if (static_cast<int>(running_.size()) >= fleet_.concurrency || exclusive_) return;
      const FleetStore& store = fleet_.stores[*it];
      if (store.singleUser()) {
        // Returning, not passing on, keeps the stores behind from starting first, so the running
        // presses drain and this store gets its turn.
        if (!running_.empty()) return;
        exclusive_ = true;
      } else if (perServer_[store.serverKey()] >= fleet_.perServer) {
        ++it;
        continue;
      }
      Start(*it);
      it = queue->erase(it);
    }
  }

  void Start(std::size_t i) {
    const FleetStore& store = fleet_.stores[i];
    ++perServer_[store.serverKey()];
    journal_.Running(store.name);
    states_[i] = "pressing";
    auto& slot = running_[i];
    slot = std::make_unique<Running>();
    const std::string log = fleet_.logFolder + "/" + FileName(store.name) + ".log";
    rows_[i].outcome.log = log;
    slot->log = std::fopen(log.c_str(), "a");
    // An unusable store, or one whose log does not open, still gets a worker, so its failure goes
    // through Collect like any other.
    const std::string unusable = unusable_.count(i) ? unusable_.at(i)
                                 : slot->log        ? std::string()
                                                    : "cannot open " + log + ": " + std::strerror(errno);
    slot->view = std::make_unique<StoreView>(slot->log, options_.interrupt);
    Running* running = slot.get();
    TData* data = modules_[i].get();
    slot->thread = std::thread([this, running, data, &store, unusable] {
      StoreOutcome outcome;
      // An exception that leaves a thread's function ends the whole process, so a std::exception
      // becomes a failed outcome here.
      try {
        if (!unusable.empty()) {
          outcome.outcome = "failed";
          outcome.cause = unusable;
        } else {
          outcome = PressStore(*data, store, *running->view, options_.backup, options_.atServer);
        }
      } catch (const std::exception& error) {
        outcome.outcome = "failed";
        outcome.cause = error.what();
      }
      // Handing over the outcome is the worker's last act; Collect takes it as the sign that the
      // thread can be joined.
      std::lock_guard lock(mutex_);
      running->outcome = std::move(outcome);
      changed_.notify_all();
    });
  }

  // Joins the presses that ended and records their outcomes.
  void Collect(std::unique_lock<std::mutex>& lock) {
    for (auto it = running_.begin(); it != running_.end();) {
      Running& slot = *it->second;
      if (!slot.outcome) {
        ++it;
        continue;
      }
      const std::size_t i = it->first;
      // Other workers can hand in their outcomes during the join. `it` stays valid because only
      // this thread inserts into or erases from running_.
      lock.unlock();
      slot.thread.join();
      lock.lock();
      if (slot.log) std::fclose(slot.log);
      // The worker's outcome replaces the whole one in the row, so the log path set in Start is
      // carried over.
      const std::string log = rows_[i].outcome.log;
      rows_[i].outcome = std::move(*slot.outcome);
      rows_[i].outcome.log = log;
      states_[i] = rows_[i].outcome.outcome;
      if (Failed(rows_[i].outcome)) ++failures_;
      journal_.Finished(fleet_.stores[i].name, rows_[i].outcome);
      const FleetStore& store = fleet_.stores[i];
      --perServer_[store.serverKey()];
      if (store.singleUser()) exclusive_ = false;
      it = running_.erase(it);
    }
  }

  void Draw() {
    std::vector<BoardLine> lines;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      BoardLine line{fleet_.stores[i].name, states_[i], {}};
      if (const auto it = running_.find(i); it != running_.end() && !it->second->outcome)
        line.progress = it->second->view->Now();
      lines.push_back(std::move(line));
    }
    board_.Show(lines);
  }

  const Fleet& fleet_;
  const PressRunOptions& options_;
  Journal& journal_;
  ProgressBoard board_;
  std::vector<StoreRow> rows_;
  std::vector<std::string> states_;
  std::vector<std::unique_ptr<TData>> modules_;
  std::map<std::size_t, std::string> unusable_;  // stores that cannot be pressed, and why
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, std::unique_ptr<Running>> running_;
  std::map<std::string, int> perServer_;
  bool exclusive_ = false;
  int failures_ = 0;
  std::string stop_;  // why no new press starts, once that is so
};

}  // namespace

// The two special outcomes are picked out before AtEnd is asked, so they do not count as errors.
// One "withheld" row and one "outside the chain" row give 3; no rows at all give 0.
int FleetExitStatus(const std::vector<StoreRow>& rows) {
  bool error = false, outside = false, withheld = false;
  for (const StoreRow& row : rows) {
    const std::string& o = row.outcome.outcome;
    if (o == "outside the chain") outside = true;
    else if (o == "withheld") withheld = true;
    else if (!row.outcome.AtEnd()) error = true;
  }
  return error ? 2 : outside ? 3 : withheld ? 1 : 0;
}

ff::Status PressFleet(const Fleet& fleet, const PressRunOptions& options,
                      std::vector<StoreRow>* rows) {
  std::error_code made;
  std::filesystem::create_directories(fleet.logFolder, made);
  if (made) return {ff::kErrIo, "cannot make the log folder " + fleet.logFolder + ": " + made.message()};
  std::unique_ptr<Journal> journal;
  if (ff::Status opened = Journal::Open(fleet.path, options.fresh, &journal); !opened.ok())
    return opened;
  FleetPress press(fleet, options, *journal);
  *rows = press.Run();
  // A failed journal write does not stop the presses; it is reported here, with `rows` filled all
  // the same.
  return journal->LastError();
}

}  // namespace zelvan::fleet
