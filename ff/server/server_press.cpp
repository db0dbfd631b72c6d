// The Press call: a whole press run by the server on a client's session
// (by the program's runner), its view streamed back to the client as
// events; later requests of the stream can only interrupt it.
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "ff/dictionary/result.h"
#include "ff/engine/forwarding_service.h"
#include "ff/server/event_batcher.h"
#include "ff/server/request_checks.h"
#include "ff/server/server_log.h"
#include "ff/server/zelvan_rpc.h"

namespace ff::server {

namespace {

using PressStream = grpc::ServerReaderWriter<pb::PressEvent, pb::PressRequest>;

// How long a finished press waits for its client to end the request stream.
constexpr auto kClientEndWait = std::chrono::seconds(5);
// How long an event waits for others to travel with it.
constexpr auto kEventGather = std::chrono::milliseconds(20);
// The longest wait for an ending hold a request may ask for (as --wait).
constexpr std::uint32_t kMaxHoldWait = 86400;

// The store code ends table names: letters and digits only.
bool StoreCodeOk(const std::string& code) {
  return !code.empty() && code.size() <= 8 &&
         std::all_of(code.begin(), code.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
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
  if (!pressRunner_)
    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "this server runs no press");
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

  const auto write = [&](const pb::PressEvent& event) { stream->Write(event); };
  std::optional<EventBatcher> batcher;
  if (request.event_batches()) batcher.emplace(write, kEventGather);
  const PressEnd end = pressRunner_(PressRun{
      .session = std::make_shared<PressSession>(std::move(service), *this, session,
                                                request.alias()),
      .request = request,
      .send = [&](const pb::PressEvent& event) { batcher ? batcher->Send(event) : write(event); },
      .interrupted =
          [&] {
            if (interrupt || context->IsCancelled() || !sessions_.Find(session)) return true;
            std::lock_guard lock(mutex_);
            return ending_;
          }});
  if (!end.error.empty())
    LogLine("press of alias \"" + Printable(request.alias()) + "\": " + Printable(end.error));
  if (batcher) batcher->Finish();
  {
    pb::PressEvent last;
    *last.mutable_outcome() = end.outcome;
    write(last);
  }
  LogLine("press of alias \"" + Printable(request.alias()) + "\" for " + who + " ended: " +
          end.word + ", release " + Printable(end.outcome.release_before()) + " -> " +
          Printable(end.outcome.release_after()));
  {
    std::unique_lock lock(mutex);
    if (!ended.wait_for(lock, kClientEndWait, [&] { return readerDone; })) context->TryCancel();
  }
  reader.join();
  return grpc::Status::OK;
}

}  // namespace ff::server
