// The press next to the data: the whole normal press (RunUpgrade over a
// data module) run by the server on a client's session, its view streamed
// back to the client as events.
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "ff/dictionary/result.h"
#include "ff/engine/forwarding_service.h"
#include "ff/server/request_checks.h"
#include "ff/server/server_log.h"
#include "ff/server/zelvan_rpc.h"
#include "migration/driver.h"

namespace ff::server {

namespace {

using PressStream = grpc::ServerReaderWriter<pb::PressEvent, pb::PressRequest>;

// How long a finished press waits for its client to end the request stream.
constexpr auto kClientEndWait = std::chrono::seconds(5);
// The longest wait for an ending hold a request may ask for (as --wait).
constexpr std::uint32_t kMaxHoldWait = 86400;

// The store code ends table names: letters and digits only.
bool StoreCodeOk(const std::string& code) {
  return !code.empty() && code.size() <= 8 &&
         std::all_of(code.begin(), code.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The press's window: each call becomes an event on the stream. A write
// that fails (the client has gone) is noticed by InterruptRequested.
class StreamView final : public zelvan::UpgradeView {
 public:
  StreamView(PressStream& stream, std::function<bool()> interrupted)
      : stream_(stream), interrupted_(std::move(interrupted)) {}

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
  bool InterruptRequested() const override { return interrupted_(); }

  template <class Fill>
  void Send(Fill&& fill) {
    pb::PressEvent event;
    fill(event);
    stream_.Write(event);
  }
  void Step(pb::PressEvent::Step* step, const zelvan::MigrationStep& of) {
    step->set_source(of.source);
    step->set_target(of.target);
  }

 private:
  PressStream& stream_;
  std::function<bool()> interrupted_;
};

const char* OutcomeWord(zelvan::RunOutcome outcome) {
  switch (outcome) {
    case zelvan::RunOutcome::Completed: return "completed";
    case zelvan::RunOutcome::Withheld: return "withheld";
    case zelvan::RunOutcome::Failed: return "failed";
    case zelvan::RunOutcome::Stopped: return "stopped";
    case zelvan::RunOutcome::NotInChain: return "not in the chain";
    case zelvan::RunOutcome::Interrupted: return "interrupted";
  }
  return "?";
}

}  // namespace

// The client's engine session as the press uses it: only the alias the
// request named, and the units of work and backups under the server's
// rules for a session's calls (a stopping server starts no unit and waits
// for the open one).
class PressSession final : public ForwardingService {
 public:
  PressSession(std::shared_ptr<Service> inner, ZelvanRpc& rpc, SessionId session,
               std::string alias)
      : ForwardingService(std::move(inner)), rpc_(rpc), session_(session),
        alias_(std::move(alias)) {}

  Status OpenDatabase(const std::string& alias, DatabaseId* id) override {
    if (alias != alias_) return kErrAccessDenied;
    return ForwardingService::OpenDatabase(alias, id);
  }
  Status BeginUnit(DatabaseId db) override { return rpc_.BeginUnitOf(session_, inner(), db); }
  Status CommitUnit(DatabaseId db) override {
    return rpc_.EndUnitOf(session_, inner(), db, &Service::CommitUnit);
  }
  Status RollbackUnit(DatabaseId db) override {
    return rpc_.EndUnitOf(session_, inner(), db, &Service::RollbackUnit);
  }
  Status Backup(DatabaseId db, const std::string& release, std::string* file) override {
    return rpc_.BackupOf(inner(), db, release, file);
  }

 private:
  ZelvanRpc& rpc_;
  const SessionId session_;
  const std::string alias_;
};

Status ZelvanRpc::CheckPress(const grpc::ServerContext& context,
                             const pb::PressRequest& request) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return kErrStopping;
  }
  if (!sessions_.Find(request.session())) return kErrNotConnected;
  if (!NameOk(request.alias()) || !NameOk(request.server_name()) || !NameOk(request.host()) ||
      !NameOk(request.user()) || !NameOk(request.version()) || !StoreCodeOk(request.store_code()) ||
      request.wait_seconds() > kMaxHoldWait || request.interrupt())
    return kErrBadRequest;
  return CheckAccess(context, request.session(), request.alias());
}

grpc::Status ZelvanRpc::Press(grpc::ServerContext* context, PressStream* stream) {
  pb::PressRequest request;
  if (!stream->Read(&request)) return grpc::Status::OK;
  struct InFlight {
    std::atomic<int>& count;
    explicit InFlight(std::atomic<int>& c) : count(c) { ++count; }
    ~InFlight() { --count; }
  } inFlight(callsInFlight_);
  const SessionId session = request.session();
  Status refused = CheckPress(*context, request);
  std::shared_ptr<ff::Service> service = refused.ok() ? sessions_.ServiceOf(session) : nullptr;
  if (refused.ok() && !service) refused = kErrNotConnected;
  if (!refused.ok()) {
    pb::PressEvent event;
    event.mutable_refused()->set_result(refused.code());
    event.mutable_refused()->set_message(refused.message());
    stream->Write(event);
    return grpc::Status::OK;
  }
  // The press is a call of the session: it keeps it from being closed as idle.
  sessions_.CountCall(session, +1);
  struct EndCall {
    SessionRegistry& sessions;
    SessionId session;
    ~EndCall() { sessions.CountCall(session, -1); }
  } endCall{sessions_, session};
  const auto info = sessions_.Find(session);
  const std::string who = info ? Describe(*info) : std::string("a closed connection");
  LogLine("press of alias \"" + Printable(request.alias()) + "\" started for " + who);

  // Later requests can only interrupt; the client ends its side once the
  // outcome came (or it went away).
  std::mutex mutex;
  std::condition_variable ended;
  bool readerDone = false;
  std::atomic<bool> interrupt{false};
  std::thread reader([&] {
    pb::PressRequest more;
    while (stream->Read(&more))
      if (more.interrupt()) interrupt = true;
    std::lock_guard lock(mutex);
    readerDone = true;
    ended.notify_all();
  });

  StreamView view(*stream, [&] {
    if (interrupt || context->IsCancelled() || !sessions_.Find(session)) return true;
    std::lock_guard lock(mutex_);
    return ending_;
  });
  zelvan::RunOutcome outcome = zelvan::RunOutcome::Failed;
  std::string backup, before, after, rolledBack;
  {
    std::unique_ptr<zelvan::TData> data;
    {
      // Reading the (absent) configuration sets the process's date formats.
      static std::mutex dataModules;
      std::lock_guard lock(dataModules);
      data = std::make_unique<zelvan::TData>(nullptr);
    }
    data->ffCommsEngine1.ServeFrom(
        std::make_shared<PressSession>(std::move(service), *this, session, request.alias()));
    data->SetStoreCode(request.store_code());
    zelvan::PressOptions press;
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
    press.beforeStep = [&](const zelvan::MigrationStep& step) {
      view.Send([&](pb::PressEvent& e) { view.Step(e.mutable_step_begin(), step); });
    };
    press.afterStep = [&](const zelvan::MigrationStep& step) {
      view.Send([&](pb::PressEvent& e) { view.Step(e.mutable_step_end(), step); });
    };
    try {
      // The session is this server's: its name is checked by the handshake,
      // the host is never reached.
      outcome = zelvan::RunUpgrade(*data, view, request.server_name() + "@in-process",
                                   request.alias(), zelvan::StepCatalogue(), press);
    } catch (const std::exception& e) {
      LogLine("press of alias \"" + Printable(request.alias()) + "\": " + Printable(e.what()));
    }
  }
  view.Send([&](pb::PressEvent& e) {
    pb::PressOutcome& o = *e.mutable_outcome();
    o.set_outcome(static_cast<int>(outcome));
    o.set_release_before(before);
    o.set_release_after(after);
    o.set_backup_file(backup);
    o.set_rolled_back(rolledBack);
  });
  LogLine("press of alias \"" + Printable(request.alias()) + "\" for " + who + " ended: " +
          OutcomeWord(outcome) + ", release " + Printable(before) + " -> " + Printable(after));
  {
    std::unique_lock lock(mutex);
    if (!ended.wait_for(lock, kClientEndWait, [&] { return readerDone; })) context->TryCancel();
  }
  reader.join();
  return grpc::Status::OK;
}

}  // namespace ff::server
