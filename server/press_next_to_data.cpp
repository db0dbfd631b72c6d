/*
 * Runs one upgrade press inside the server on a client's session and turns its course into a
 * stream of events and one closing result. PressNextToData binds a data module to the session,
 * fills the press options from the request and calls RunUpgrade. The view's methods and the option
 * callbacks share EventView::Send, so log lines, gauge moves and step marks go out in the order
 * they are raised. Outcome, releases and backup name gather in locals and are returned after the
 * data module is destroyed.
 */
#include "server/press_next_to_data.h"

#include <exception>
#include <memory>
#include <mutex>

#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "migration/driver.h"

namespace zelvan {
namespace {

namespace pb = ::zelvan::wire;

// The press's window: each call becomes an event. A write that fails (the
// client has gone) is noticed by InterruptRequested.
class EventView final : public UpgradeView {
 public:
  explicit EventView(const ff::server::PressRun& run) : run_(run) {}

  void LogLine(const std::string& text) override {
    Send([&](pb::PressEvent& e) { e.set_log_line(text); });
  }
  void ClearLog() override {
    Send([](pb::PressEvent& e) { e.set_clear_log(true); });
  }
  void SetGaugeRange(int minimum, int maximum) override {
    Send([&](pb::PressEvent& e) {
      e.mutable_gauge_range()->set_minimum(minimum);
      e.mutable_gauge_range()->set_maximum(maximum);
    });
  }
  void SetGaugePosition(int position) override {
    Send([&](pb::PressEvent& e) { e.set_gauge_position(position); });
  }
  void ProcessMessages() override {}
  void ShowError(const std::string& text, const std::string& cause) override {
    Send([&](pb::PressEvent& e) {
      e.mutable_error()->set_text(text);
      e.mutable_error()->set_cause(cause);
    });
  }
  bool InterruptRequested() const override { return run_.interrupted(); }

  // Public because the press callbacks below also use it, for events that UpgradeView has no
  // method for. Each call starts from a fresh event, so nothing from the previous one is carried
  // over.
  template <class Fill>
  void Send(Fill&& fill) {
    pb::PressEvent event;
    fill(event);
    run_.send(event);
  }
  static void Step(pb::PressEvent::Step* step, const MigrationStep& of) {
    step->set_source(of.source);
    step->set_target(of.target);
  }

 private:
  // Not owned: the run has to outlive the view.
  const ff::server::PressRun& run_;
};

const char* OutcomeWord(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed: return "completed";
    case RunOutcome::Withheld: return "withheld";
    case RunOutcome::Failed: return "failed";
    case RunOutcome::Stopped: return "stopped";
    case RunOutcome::NotInChain: return "not in the chain";
    case RunOutcome::Interrupted: return "interrupted";
  }
  // Reached only by a value outside the listed cases.
  return "?";
}

}  // namespace

ff::server::PressEnd PressNextToData(const ff::server::PressRun& run) {
  const pb::PressRequest& request = run.request;
  EventView view(run);
  // Stands if RunUpgrade throws, because the assignment below then never happens.
  RunOutcome outcome = RunOutcome::Failed;
  // Declared outside the block because press holds pointers to them and they are read after the
  // data module has gone.
  std::string backup, before, after, rolledBack, error;
  {
    std::unique_ptr<TData> data;
    {
      // Reading the (absent) configuration sets the process's date formats.
      static std::mutex dataModules;
      // One mutex for all calls. It is held only while the module is built, so it does not make
      // whole upgrades wait for each other.
      std::lock_guard lock(dataModules);
      data = std::make_unique<TData>(nullptr);
    }
    data->ffCommsEngine1.ServeFrom(run.session);
    data->SetStoreCode(request.store_code());
    PressOptions press;
    press.backup = request.backup();
    press.backupFile = &backup;
    press.releaseBefore = &before;
    press.releaseAfter = &after;
    press.rolledBack = &rolledBack;
    press.version = request.version();
    press.host = request.host();
    press.user = request.user();
    press.holdWait = std::chrono::seconds(request.wait_seconds());
    press.holdWaitNote = [&](const std::string& line) {
      view.Send([&](pb::PressEvent& e) { e.set_hold_wait_note(line); });
    };
    press.beforeFirstChange = [&] { view.Send([](pb::PressEvent& e) { e.set_first_change(true); }); };
    press.beforeStep = [&](const MigrationStep& step) {
      view.Send([&](pb::PressEvent& e) { EventView::Step(e.mutable_step_begin(), step); });
    };
    press.afterStep = [&](const MigrationStep& step) {
      view.Send([&](pb::PressEvent& e) { EventView::Step(e.mutable_step_end(), step); });
    };
    try {
      // The session is this server's: its name is checked by the handshake,
      // the host is never reached.
      outcome = RunUpgrade(*data, view, request.server_name() + "@in-process", request.alias(),
                           StepCatalogue(), press);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ff::server::PressEnd end;
  // The enumerator's number goes into the message, so renumbering RunOutcome changes what is sent.
  end.outcome.set_outcome(static_cast<int>(outcome));
  end.outcome.set_release_before(before);
  end.outcome.set_release_after(after);
  end.outcome.set_backup_file(backup);
  end.outcome.set_rolled_back(rolledBack);
  end.word = OutcomeWord(outcome);
  end.error = std::move(error);
  return end;
}

}  // namespace zelvan
