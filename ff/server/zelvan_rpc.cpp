/*
 * Answers the server's gRPC calls by running them on the caller's engine session and packing the
 * outcome into the reply. Connect opens a session and keeps its stream open until the client goes,
 * the session is idle or the server ends; the other calls name that session by its id. They pass
 * through Answer, which keeps the counts, applies the memory limits and shapes failures, most of
 * them by way of OnDatabase or OnTable, which check the request first. mutex_ guards the stop
 * flags and the table of running tasks, while the registry has a lock of its own. EndSessions
 * starts a stop, and AwaitCalls and AwaitTasks wait for what is still running.
 */
#include "ff/server/zelvan_rpc.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "ff/dictionary/result.h"
#include "ff/engine/task_board.h"
#include "ff/proto/protocol.h"
#include "ff/proto/wire_convert.h"
#include "ff/routing/engine.h"
#include "ff/server/request_checks.h"
#include "ff/server/server_log.h"
#include "ff/server/server_security.h"

namespace ff::server {

namespace {

// A database id the session did not open is answered as the engine answers
// an id it does not know.
constexpr Result kUnknownDatabase = kErrNotConnected;

// How often a connection's stream looks whether its client is still there.
constexpr std::chrono::milliseconds kConnectionCheck{100};
// Memory a request takes while it is answered: itself, decoded, and for
// InsertRows the values its rows become.
std::int64_t AnsweringSize(const google::protobuf::Message& request) {
  return static_cast<std::int64_t>(request.SpaceUsedLong());
}
// Answer is a template and keeps the request's own type, so this overload is chosen for
// InsertRows. The rows are still encoded at that point, so the decoded size is estimated from
// their number: 1000 rows of 10 fields add 1000 vectors and 10000 values. What the values hold
// outside themselves is not added.
std::int64_t AnsweringSize(const pb::InsertRowsRequest& request) {
  return static_cast<std::int64_t>(request.SpaceUsedLong()) +
         std::int64_t{request.rows_size()} *
             (sizeof(std::vector<Value>) + request.fields_size() * sizeof(Value));
}

}  // namespace

// Members are initialised in the order of their declaration, not of this list: `front_` reads
// `faults_` and `engine_` and must be declared after both. The shift by 20 turns MiB into bytes,
// so 64 becomes 67108864.
ZelvanRpc::ZelvanRpc(ff::Engine engine, std::shared_ptr<ff::Service> session,
                     const ServerConfig& config, std::shared_ptr<FaultHooks> faults,
                     PressRunner pressRunner)
    : handle_(std::move(engine)),
      engine_(std::move(session)),
      faults_(std::move(faults)),
      pressRunner_(std::move(pressRunner)),
      front_(faults_ ? faults_->front() : engine_),
      config_(config),
      clientBytes_(std::int64_t{config.maxInflightMBPerClient} << 20),
      sessions_(config.maxSessions, config.maxSessionsPerClient) {}

// With faults allowed each session is wrapped by the same hooks, so a fault armed by one client
// can strike a call of another. A null session is passed on unwrapped, and Connect answers it with
// kErrUnknown.
std::shared_ptr<ff::Service> ZelvanRpc::NewEngineSession() const {
  std::shared_ptr<ff::Service> session = handle_.NewSession();
  if (session && faults_) session = faults_->Wrap(std::move(session));
  return session;
}

void ZelvanRpc::EndSessions(std::chrono::milliseconds grace) {
  std::unique_lock lock(mutex_);
  // Set before the units are counted: from here on BeginUnitOf and Connect refuse, so apart from a
  // begin already past its check the number of open units can only fall.
  stopping_ = true;
  // A backup being written has changed nothing: it ends at once, rather
  // than hold the stop, and its press learns that the server is stopping.
  handle_.StopBackups();
  const int open = sessions_.OpenUnits();
  if (open > 0) {
    LogLine("waiting up to " + std::to_string(grace.count() / 1000) + " s for " +
            std::to_string(open) + " open step(s) to finish");
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // The wait gives up the mutex meanwhile, so other calls can go on and finish their units.
    // Nothing signals the end of a unit, hence the look every 50 ms. The count can reach zero by
    // commits, rollbacks or clients that leave.
    while (sessions_.OpenUnits() > 0 && std::chrono::steady_clock::now() < deadline)
      wake_.wait_for(lock, std::chrono::milliseconds(50));
    if (sessions_.OpenUnits() > 0)
      LogLine("open steps did not finish in time: they are rolled back");
  }
  // Only after the grace period, because this flag makes the streams in Connect return, and
  // closing their sessions rolls back whatever is still open. Set earlier, it would undo the very
  // units waited for above.
  ending_ = true;
  lock.unlock();
  wake_.notify_all();
}

// Polls, since calls only lower an atomic counter and signal nobody. It gives up at `limit` even
// with calls still running. A stream waiting in Connect is not among them: there only the
// handshake is counted.
void ZelvanRpc::AwaitCalls(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (callsInFlight_ > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Repeats until the table of running tasks is empty, with no time limit. The ids are copied first
// because NoteTaskStatus takes the same mutex. A task whose status cannot be read is dropped from
// the table, or this loop would not end. The question goes to `engine_` rather than `front_`, past
// the fault hooks.
void ZelvanRpc::AwaitTasks() {
  for (;;) {
    std::vector<TaskId> tasks;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [task, what] : runningTasks_) tasks.push_back(task);
    }
    if (tasks.empty()) return;
    for (TaskId task : tasks) {
      TaskStatus status;
      if (engine_->GetTaskStatus(task, &status) == kOk) {
        NoteTaskStatus(task, status);
      } else {
        std::lock_guard lock(mutex_);
        runningTasks_.erase(task);
      }
    }
  }
}

// Each lookup takes the registry's lock for itself, so the session can end between them or right
// after. OnDatabase therefore still tests the engine session it fetches afterwards.
Status ZelvanRpc::CheckDatabase(SessionId session, DatabaseId db) const {
  if (!sessions_.Find(session)) return kErrNotConnected;
  if (!sessions_.DatabaseAlias(session, db)) return kUnknownDatabase;
  return kOk;
}

// Runs `serve` inside the accounting for calls and memory. The gRPC status is OK whatever comes of
// it: a refusal, an engine error and an exception all reach the client in the reply's result and
// message.
template <class Request, class Reply, class Serve>
grpc::Status ZelvanRpc::Answer(const char* call, const Request& request, Reply* reply,
                               Serve&& serve) {
  // This guard and the one below give back in their destructors what they counted, so each way
  // out, by return or by exception, leaves the counters right. The bytes are added after
  // construction, where the new total is needed.
  struct InFlight {
    std::atomic<int>& count;
    std::atomic<std::int64_t>& bytes;
    const std::int64_t size;
    InFlight(std::atomic<int>& c, std::atomic<std::int64_t>& b, std::int64_t s)
        : count(c), bytes(b), size(s) {
      ++count;
    }
    ~InFlight() {
      --count;
      bytes -= size;
    }
  } inFlight(callsInFlight_, bytesInFlight_, AnsweringSize(request));
  const std::int64_t budget = std::int64_t{config_.maxInflightMB} << 20;
  // Adding and reading the total is one atomic step, so of two calls arriving together at least
  // one sees both. With 64 MiB allowed and 60 in use, a request of 10 makes 70 and is refused;
  // exactly 64 is still let through. A request above the budget is refused even when it is alone.
  const std::int64_t total = bytesInFlight_ += inFlight.size;
  // A session's calls count against its client's share, and keep it from
  // being closed as idle.
  SessionId session = 0;
  if constexpr (requires { request.session(); }) session = request.session();
  // An id that is not open is booked nowhere: the guard gets 0 and does nothing, and it is left to
  // `serve` to answer that the session is unknown.
  const auto info = session ? sessions_.Find(session) : std::nullopt;
  struct SessionCall {
    SessionRegistry& sessions;
    ClientInflight& bytes;
    SessionId session;
    std::string client;
    std::int64_t size = 0;
    ~SessionCall() {
      if (!session) return;
      sessions.CountCall(session, -1);
      if (size) bytes.Give(client, size);
    }
  } sessionCall{sessions_, clientBytes_, info ? session : 0, info ? info->client : ""};
  if (sessionCall.session) sessions_.CountCall(session, +1);
  // Stands when `serve` throws: the client then gets kErrUnknown without a message, and the
  // exception's text goes to the log only.
  int result = kErrUnknown;  // what the reply carries
  std::string message;
  try {
    std::string over;
    if (total > budget) {
      over = std::to_string(total >> 20) + " MiB of requests being answered, " +
             std::to_string(config_.maxInflightMB) + " MiB allowed";
    } else if (sessionCall.session) {
      // The size is noted only once Take has agreed, so a refused call gives nothing back in the
      // destructor.
      if (clientBytes_.Take(sessionCall.client, inFlight.size, &over))
        sessionCall.size = inFlight.size;
    }
    if (!over.empty()) {
      Log(LogLevel::Warn,
          "refused " + std::string(call) + ": " + ResultText(kErrBusy) + " (" + over + ")");
      result = kErrBusy;
      message = over;
    } else {
      const Status served = serve();
      result = served.code();
      message = served.message();
      // The storage failed: the operator learns which file and why (a
      // refused open logs its own line).
      if (IsStorageFailure(result) && std::string_view(call) != "OpenDatabase")
        Log(LogLevel::Error, std::string(call) + ": " + Printable(served.ToString()));
    }
  } catch (const std::exception& e) {
    LogLine(std::string(call) + ": " + Printable(e.what()));
  } catch (...) {
    LogLine(std::string(call) + ": unexpected failure");
  }
  // Whatever `serve` had filled in before it failed is dropped, so handlers may set fields before
  // they look at their result, as CountRows does. It also means that details meant to go with a
  // failure must be added after Answer has returned, as HoldPress and CheckIntegrity do.
  if (result != kOk) reply->Clear();
  reply->set_result(result);
  if (result != kOk) reply->set_message(message);
  return grpc::Status::OK;
}

template <class Request, class Reply, class Serve>
grpc::Status ZelvanRpc::OnDatabase(const char* call, const Request& request, Reply* reply,
                                   Serve&& serve) {
  return Answer(call, request, reply, [&]() -> Status {
    if (Status checked = CheckDatabase(request.session(), request.database()); !checked.ok())
      return checked;
    // The shared pointer keeps the engine session alive for the length of this call, even if
    // Connect closes the session meanwhile. The rollback of its units then waits until the call
    // lets go.
    const std::shared_ptr<ff::Service> service = sessions_.ServiceOf(request.session());
    return service ? serve(*service) : Status(kErrNotConnected);
  });
}

template <class Request, class Reply, class Serve>
grpc::Status ZelvanRpc::OnTable(const char* call, const Request& request, Reply* reply,
                                Serve&& serve) {
  // Tested before the session is, so a bad table name gives kErrBadRequest even on a dead session.
  // The refusal goes through Answer to be counted and shaped like the others.
  if (!NameOk(request.table()))
    return Answer(call, request, reply, [] { return Status(kErrBadRequest); });
  return OnDatabase(call, request, reply, std::forward<Serve>(serve));
}

grpc::Status ZelvanRpc::Connect(grpc::ServerContext* context, const pb::ConnectRequest* request,
                                grpc::ServerWriter<pb::ConnectEvent>* writer) {
  const std::string peer = context->peer();
  pb::ConnectEvent event;
  // Only the handshake runs inside Answer. The stream may stay open for hours and would otherwise
  // count as a call in flight for all that time.
  Answer("Connect", *request, &event, [&] {
    return NameOk(request->server_name()) ? front_->Handshake(request->server_name())
                                          : Status(kErrBadRequest);
  });
  if (event.result() != kOk) {
    LogLine("refused " + peer + ": " + ResultText(event.result()) + " \"" +
            Printable(request->server_name()) + "\"");
    writer->Write(event);
    return grpc::Status::OK;
  }

  {
    std::lock_guard lock(mutex_);
    if (stopping_) event.set_result(kErrStopping);
  }
  // From here each step runs only while the event still says kOk, so the first failure is the one
  // reported in the block below.
  std::shared_ptr<ff::Service> service = event.result() == kOk ? NewEngineSession() : nullptr;
  if (!service && event.result() == kOk) event.set_result(kErrUnknown);
  std::string over;
  const SessionId session =
      service ? sessions_.Open(peer, PeerName(*context), std::move(service), &over) : 0;
  if (session == 0) {
    // Still kOk means that there was an engine session but the registry had no room; `over` then
    // names the budget that was used up.
    if (event.result() == kOk) {
      event.set_result(kErrBusy);
      event.set_message(over);
    }
    Log(event.result() == kErrBusy ? LogLevel::Warn : LogLevel::Info,
        "refused " + peer + ": " + ResultText(event.result()) +
            (event.result() == kErrBusy ? " (" + over + ")" : std::string()));
    writer->Write(event);
    return grpc::Status::OK;
  }
  // The session was opened just now and is closed by this same call further down, so it is sure to
  // be found. The copy is needed for the log line after the close, when the registry no longer
  // knows it.
  const auto info = *sessions_.Find(session);
  LogLine("connected " + Describe(info));
  event.set_session(session);
  bool idle = false;
  // Nothing more is written to this stream while it stays open, so the id must go out at once and
  // not sit in a buffer. If the write fails, the client has gone, and the session is closed
  // without any waiting.
  if (writer->Write(event, grpc::WriteOptions().set_write_through())) {
    const auto idleTimeout = std::chrono::seconds(config_.idleTimeout);
    std::unique_lock lock(mutex_);
    // The mutex is free during each wait. A client's departure does not signal `wake_`, so it is
    // looked for every 100 ms; EndSessions and HoldPress signal to have it looked for sooner.
    // `idle` is assigned last in the condition, so it stays false when the loop ends for another
    // reason.
    while (!ending_ && !context->IsCancelled() && !(idle = sessions_.Idle(session, idleTimeout)))
      wake_.wait_for(lock, kConnectionCheck);
  }
  // Letting go of the engine session closes its databases, rolls back its
  // open units of work and ends its press holds. A call of the session
  // that still runs keeps it until that call ends: its holds are known as
  // ending from now, so a press they refuse meanwhile waits for them.
  const bool rolledBack = sessions_.OpenUnitsOf(session) > 0;
  // The open units had to be read before this, as they leave the registry with the session. New
  // calls no longer find the session from here on, while a running one holds its own pointer.
  std::shared_ptr<ff::Service> ended = sessions_.Close(session);
  if (ended) ended->BeginEnding();
  ended.reset();
  LogLine((idle ? "closed idle session of " : "disconnected ") + Describe(info) +
          (rolledBack ? ", its open step rolled back" : std::string()));
  return grpc::Status::OK;
}

Status ZelvanRpc::CheckAccess(const grpc::ServerContext& context, SessionId session,
                           const std::string& alias) const {
  const auto info = sessions_.Find(session);
  if (!info) return kErrNotConnected;
  // A snapshot belongs to the session that took it of a database it opened.
  if (sessions_.HasSnapshot(session, alias)) return kOk;
  // A null result means that no list restricts the alias; a list that is there must contain the
  // caller's name.
  const std::vector<std::string>* names = FindAccess(config_, alias);
  // A session belongs to the certificate that opened it.
  const std::string name = PeerName(context);
  // The certificate on this call must carry the name the session was opened with. If an alias
  // lists "press1" and "press2", a caller named "press2" is still refused on a session of
  // "press1". Without client certificates both names are empty and match, and only an alias
  // without a list can be opened.
  const bool allowed = name == info->name && (!names || std::find(names->begin(), names->end(),
                                                                  name) != names->end());
  if (allowed) return kOk;
  Log(LogLevel::Warn, "refused alias \"" + Printable(alias) + "\" for " + Describe(*info) +
                          ": " + ResultText(kErrAccessDenied) + " to certificate name \"" +
                          Printable(name) + "\"");
  return kErrAccessDenied;
}

grpc::Status ZelvanRpc::OpenDatabase(grpc::ServerContext* context,
                                     const pb::OpenDatabaseRequest* request,
                                     pb::OpenDatabaseReply* reply) {
  return Answer("OpenDatabase", *request, reply, [&]() -> Status {
    const auto info = sessions_.Find(request->session());
    if (!info) return kErrNotConnected;
    if (!NameOk(request->alias())) return kErrBadRequest;
    if (Status denied = CheckAccess(*context, request->session(), request->alias());
        !denied.ok())
      return denied;
    const std::shared_ptr<ff::Service> service = sessions_.ServiceOf(request->session());
    if (!service) return kErrNotConnected;
    DatabaseId db = 0;
    Status result = service->OpenDatabase(request->alias(), &db);
    // Logged here because this place knows the alias and the client; Answer leaves out its own
    // line for this call, so a storage failure is not reported twice.
    if (!result.ok()) {
      Log(IsStorageFailure(result.code()) ? LogLevel::Error : LogLevel::Warn,
          "refused alias \"" + Printable(request->alias()) + "\" for " + Describe(*info) + ": " +
              Printable(result.ToString()));
      return result;
    }
    // The session can end while the engine is opening the database. The registry notices under its
    // lock, and the database is closed again here, since no later call could name it.
    if (!sessions_.AddDatabase(request->session(), db, request->alias())) {
      (void)service->CloseDatabase(db);  // the session is gone: nothing to answer
      return kErrNotConnected;
    }
    reply->set_database(db);
    return kOk;
  });
}

grpc::Status ZelvanRpc::CloseDatabase(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                      pb::ResultReply* reply) {
  return OnDatabase("CloseDatabase", *request, reply, [&](ff::Service& service) -> Status {
    // Taken from the session first: of two closes at the same time only one reaches the engine,
    // and no new call can get at the database while it is closing. Should the engine fail, the id
    // is gone from the session all the same.
    if (!sessions_.RemoveDatabase(request->session(), request->database())) return kUnknownDatabase;
    return service.CloseDatabase(request->database());
  });
}

grpc::Status ZelvanRpc::GetDictionary(grpc::ServerContext*, const pb::TableRequest* request,
                                      pb::DictionaryReply* reply) {
  return OnTable("GetDictionary", *request, reply, [&](ff::Service& service) -> Status {
    return service.GetDictionary(request->database(), request->table(),
                                  reply->mutable_dictionary());
  });
}

grpc::Status ZelvanRpc::CreateTable(grpc::ServerContext*, const pb::CreateTableRequest* request,
                                    pb::ResultReply* reply) {
  return OnTable("CreateTable", *request, reply, [&](ff::Service& service) -> Status {
    return service.CreateTable(request->database(), request->table(), request->dictionary());
  });
}

grpc::Status ZelvanRpc::Restructure(grpc::ServerContext*, const pb::RestructureRequest* request,
                                    pb::RestructureReply* reply) {
  return OnTable("Restructure", *request, reply, [&](ff::Service& service) -> Status {
    if (!FieldMapOk(request->field_map())) return kErrBadRequest;
    TaskId task = -1;
    Status result =
        service.Restructure(request->database(), request->table(), request->dictionary(),
                             wire::StringsFromWire(request->field_map()), &task);
    if (result != kOk) return result;
    // The task has already started, and the session may have ended since, so both lookups can come
    // back empty. The text then says "?" or "a closed connection" instead of failing the call.
    const auto info = sessions_.Find(request->session());
    const auto alias = sessions_.DatabaseAlias(request->session(), request->database());
    std::string what = "restructure of " + Printable(request->table()) + " in alias " +
                       Printable(alias.value_or("?")) + " for " +
                       (info ? Describe(*info) : std::string("a closed connection"));
    LogLine("task " + std::to_string(task) + " started: " + what);
    {
      // Must come before the first status query below: NoteTaskStatus takes its text from this
      // table and logs nothing for a task it does not find there. The start is logged before the
      // entry exists, so the line for the end cannot overtake it.
      std::lock_guard lock(mutex_);
      runningTasks_[task] = std::move(what);
    }
    reply->set_task(task);
    // A fast task's end travels with its start (a status query is a fault
    // point of its own: with faults allowed, each must be asked).
    if (!faults_) FirstTaskStatus(task, reply->mutable_first_status());
    return kOk;
  });
}

void ZelvanRpc::FirstTaskStatus(TaskId task, pb::TaskStatusReply* reply) {
  const auto until = std::chrono::steady_clock::now() + TaskBoard::kStatusWait;
  TaskStatus status;
  Status read;
  // Asks at least once, then again until the task has finished, the query fails or kStatusWait has
  // passed. A task that is still running is reported as such, and the client goes on with
  // GetTaskStatus.
  do read = front_->GetTaskStatus(task, &status);
  while (read.ok() && !status.finished && std::chrono::steady_clock::now() < until);
  // The failure goes into the nested status only. The restructure did start, so the call itself
  // still answers kOk with the task's number.
  if (!read.ok()) {
    reply->set_result(read.code());
    reply->set_message(read.message());
    return;
  }
  NoteTaskStatus(task, status);
  wire::ToWire(status, reply);
}

// Several callers can see the same task finish: the first status, a client's query and AwaitTasks.
// Finding and erasing the entry under one lock lets only the first of them log it; the others find
// nothing and return. The erased entry is also what lets AwaitTasks come to an end.
void ZelvanRpc::NoteTaskStatus(TaskId task, const TaskStatus& status) {
  if (!status.finished) return;
  std::string what;
  {
    std::lock_guard lock(mutex_);
    auto it = runningTasks_.find(task);
    if (it == runningTasks_.end()) return;
    what = std::move(it->second);
    runningTasks_.erase(it);
  }
  LogLine("task " + std::to_string(task) + " finished with result " +
          std::to_string(status.result) + " (" + ResultText(status.result) + "): " + what);
}

grpc::Status ZelvanRpc::GetTaskStatus(grpc::ServerContext*, const pb::TaskStatusRequest* request,
                                      pb::TaskStatusReply* reply) {
  return Answer("GetTaskStatus", *request, reply, [&]() -> Status {
    if (!sessions_.Find(request->session())) return kErrNotConnected;
    TaskStatus status;
    Status result = front_->GetTaskStatus(request->task(), &status);
    if (result != kOk) return result;
    NoteTaskStatus(request->task(), status);
    wire::ToWire(status, reply);
    return kOk;
  });
}

grpc::Status ZelvanRpc::ListTables(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                   pb::ListTablesReply* reply) {
  return OnDatabase("ListTables", *request, reply, [&](ff::Service& service) -> Status {
    std::vector<std::string> tables;
    Status result = service.ListTables(request->database(), &tables);
    if (result == kOk) wire::StringsToWire(tables, reply->mutable_tables());
    return result;
  });
}

grpc::Status ZelvanRpc::ReadRows(grpc::ServerContext*, const pb::ReadRowsRequest* request,
                                 pb::RowsReply* reply) {
  return OnTable("ReadRows", *request, reply, [&](ff::Service& service) -> Status {
    // A larger limit is cut without an error: the client gets at most kMaxRowsPerRequest rows and
    // reads on by sending the last row id it received as `after_row_id`.
    const int limit = std::min(request->limit(), wire::kMaxRowsPerRequest);
    std::vector<Row> rows;
    Status result = service.ReadRows(request->database(), request->table(),
                                         request->after_row_id(), limit, &rows);
    if (result != kOk) return result;
    reply->mutable_rows()->Reserve(static_cast<int>(rows.size()));
    for (const Row& row : rows) wire::ToWire(row, reply->add_rows());
    return kOk;
  });
}

grpc::Status ZelvanRpc::CountRows(grpc::ServerContext*, const pb::TableRequest* request,
                                  pb::CountReply* reply) {
  return OnTable("CountRows", *request, reply, [&](ff::Service& service) -> Status {
    std::int64_t count = 0;
    Status result = service.CountRows(request->database(), request->table(), &count);
    reply->set_count(count);
    return result;
  });
}

grpc::Status ZelvanRpc::Locate(grpc::ServerContext*, const pb::LocateRequest* request,
                               pb::LocateReply* reply) {
  return OnTable("Locate", *request, reply, [&](ff::Service& service) -> Status {
    if (!NameOk(request->field())) return kErrBadRequest;
    LocateOptions options;
    options.caseInsensitive = request->case_insensitive();
    options.partialKey = request->partial_key();
    bool found = false;
    Row row;
    Status result = service.Locate(request->database(), request->table(), request->field(),
                                       wire::FromWire(request->key()), options, &found, &row);
    if (result != kOk) return result;
    // A key that is not there is no error: the result is kOk with `found` false and no row.
    reply->set_found(found);
    if (found) wire::ToWire(row, reply->mutable_row());
    return kOk;
  });
}

grpc::Status ZelvanRpc::InsertRow(grpc::ServerContext*, const pb::InsertRowRequest* request,
                                  pb::InsertRowReply* reply) {
  return OnTable("InsertRow", *request, reply, [&](ff::Service& service) -> Status {
    if (!FieldValuesOk(request->values())) return kErrBadRequest;
    std::int64_t rowId = 0;
    Status result = service.InsertRow(request->database(), request->table(),
                                          wire::FromWire(request->values()), &rowId);
    reply->set_row_id(rowId);
    return result;
  });
}

grpc::Status ZelvanRpc::InsertRows(grpc::ServerContext*, const pb::InsertRowsRequest* request,
                                   pb::ResultReply* reply) {
  return OnTable("InsertRows", *request, reply, [&](ff::Service& service) -> Status {
    if (!InsertRowsOk(*request)) return kErrBadRequest;
    // Each row's bytes are let go once decoded (the request is gRPC's own
    // message, which nothing reads after this call), and its texts move
    // into the values: the call does not hold the rows twice.
    auto& wireRows = *const_cast<pb::InsertRowsRequest*>(request)->mutable_rows();
    std::vector<std::vector<Value>> rows;
    rows.reserve(wireRows.size());
    pb::ValueList decoded;
    for (std::string& row : wireRows) {
      // A row that does not decode ends the call before the engine has been given any, so the good
      // rows in front of it are not inserted either. `decoded` is declared outside the loop to be
      // used again for each row.
      if (!DecodeRow(row, request->fields_size(), &decoded)) return kErrBadRequest;
      // Swapping with an empty string gives the memory back; clear() would usually keep the
      // capacity.
      std::string().swap(row);
      std::vector<Value>& values = rows.emplace_back();
      values.reserve(decoded.values_size());
      for (auto& value : *decoded.mutable_values())
        values.push_back(wire::FromWire(std::move(value)));
    }
    return service.InsertRows(request->database(), request->table(),
                               wire::StringsFromWire(request->fields()), rows);
  });
}

grpc::Status ZelvanRpc::UpdateRow(grpc::ServerContext*, const pb::UpdateRowRequest* request,
                                  pb::ResultReply* reply) {
  return OnTable("UpdateRow", *request, reply, [&](ff::Service& service) -> Status {
    if (!FieldValuesOk(request->values())) return kErrBadRequest;
    return service.UpdateRow(request->database(), request->table(), request->row_id(),
                              wire::FromWire(request->values()));
  });
}

grpc::Status ZelvanRpc::OpenTable(grpc::ServerContext*, const pb::OpenTableRequest* request,
                                  pb::OpenTableReply* reply) {
  return OnTable("OpenTable", *request, reply, [&](ff::Service& service) -> Status {
    const int limit = std::min(request->limit(), wire::kMaxRowsPerRequest);
    std::string dictionary;
    if (Status bad = service.GetDictionary(request->database(), request->table(), &dictionary);
        !bad.ok())
      return bad;
    reply->set_dictionary(std::move(dictionary));
    std::vector<Row> rows;
    const Status read = service.ReadRows(request->database(), request->table(), 0, limit, &rows);
    // Reading the rows has a result of its own while the call answers kOk. Returned as the call's
    // result, a failed read would make Answer clear the dictionary that was already fetched.
    reply->set_read_result(read.code());
    if (read.ok()) {
      reply->mutable_rows()->Reserve(static_cast<int>(rows.size()));
      for (const Row& row : rows) wire::ToWire(row, reply->add_rows());
    }
    return kOk;
  });
}

grpc::Status ZelvanRpc::PostRow(grpc::ServerContext*, const pb::PostRowRequest* request,
                                pb::PostRowReply* reply) {
  return OnTable("PostRow", *request, reply, [&](ff::Service& service) -> Status {
    if (!FieldValuesOk(request->values())) return kErrBadRequest;
    const int limit = std::min(request->limit(), wire::kMaxRowsPerRequest);
    // Goes in as the client's row id and comes back as the id the engine settled on, which the
    // reply carries.
    std::int64_t rowId = request->row_id();
    std::vector<Row> rows;
    bool written = false;
    const Status posted = service.PostRow(request->database(), request->table(), &rowId,
                                          wire::FromWire(request->values()), limit, &rows,
                                          &written);
    // `written` separates two kinds of failure. Without a written row the engine's status is the
    // answer. With one the call answers kOk and gives the row id, and a failure to read the rows
    // afterwards shows only in `read_result`; otherwise the client would take its row for lost and
    // might post it twice.
    if (!written) return posted;
    reply->set_row_id(rowId);
    reply->set_read_result(posted.code());
    if (posted.ok()) {
      reply->mutable_rows()->Reserve(static_cast<int>(rows.size()));
      for (const Row& row : rows) wire::ToWire(row, reply->add_rows());
    }
    return kOk;
  });
}

grpc::Status ZelvanRpc::CommitRecorded(grpc::ServerContext*,
                                       const pb::CommitRecordedRequest* request,
                                       pb::CommitRecordedReply* reply) {
  return OnDatabase("CommitRecorded", *request, reply, [&](ff::Service& service) -> Status {
    bool recorded = false;
    const Status committed =
        service.CommitRecorded(request->database(), wire::FromWire(request->entry()), &recorded);
    // Split in the same way: if nothing was recorded, the status is the call's own result. Once
    // the entry is recorded, a failing commit arrives as result kOk with the failure in
    // `commit_result`, so the client can tell the two apart.
    if (!recorded) return committed;
    reply->set_commit_result(committed.code());
    reply->set_commit_message(committed.message());
    return kOk;
  });
}

grpc::Status ZelvanRpc::InjectFault(grpc::ServerContext*, const pb::InjectFaultRequest* request,
                                    pb::ResultReply* reply) {
  return Answer("InjectFault", *request, reply, [&]() -> Status {
    const auto info = sessions_.Find(request->session());
    if (!info) return kErrNotConnected;
    // A server started without fault hooks has nothing to arm and treats the call as a bad
    // request.
    if (!faults_) return kErrBadRequest;
    const Status armed = faults_->Arm(request->point());
    if (armed.ok())
      Log(LogLevel::Warn, "fault " + std::to_string(request->point()) + " armed by " +
                              Describe(*info) + ": the next matching call of any session fails");
    return armed;
  });
}

grpc::Status ZelvanRpc::Ping(grpc::ServerContext*, const pb::SessionRequest* request,
                             pb::ResultReply* reply) {
  // Looks up the session and nothing more, yet it passes through Answer, whose CountCall renews
  // the time of the last call. Regular pings thus keep a session without open databases from being
  // closed as idle.
  return Answer("Ping", *request, reply, [&]() -> Status {
    return sessions_.Find(request->session()) ? Status(kOk) : Status(kErrNotConnected);
  });
}

grpc::Status ZelvanRpc::BeginUnit(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                  pb::ResultReply* reply) {
  return OnDatabase("BeginUnit", *request, reply, [&](ff::Service& service) {
    return BeginUnitOf(request->session(), service, request->database());
  });
}

Status ZelvanRpc::BeginUnitOf(SessionId session, ff::Service& service, DatabaseId db) {
  {
    // The mutex is held for the flag only. The engine may take its time to begin a unit, and
    // holding on would stall the streams in Connect and the stop itself, which need the same
    // mutex.
    std::lock_guard lock(mutex_);
    if (stopping_) return kErrStopping;
  }
  Status result = service.BeginUnit(db);
  // Only a unit that did begin is counted; this count is what EndSessions waits for and what
  // Connect reads to report a rollback.
  if (result == kOk) sessions_.CountUnit(session, +1);
  return result;
}

grpc::Status ZelvanRpc::CommitUnit(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                   pb::ResultReply* reply) {
  return EndUnit("CommitUnit", *request, reply, &ff::Service::CommitUnit);
}

grpc::Status ZelvanRpc::RollbackUnit(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                     pb::ResultReply* reply) {
  return EndUnit("RollbackUnit", *request, reply, &ff::Service::RollbackUnit);
}

// Commit and rollback differ only in the engine method, handed over as a pointer to member, so the
// count of open units is kept right in one place for both.
grpc::Status ZelvanRpc::EndUnit(const char* call, const pb::DatabaseRequest& request,
                                pb::ResultReply* reply, Status (ff::Service::*end)(DatabaseId)) {
  return OnDatabase(call, request, reply, [&](ff::Service& service) {
    return EndUnitOf(request.session(), service, request.database(), end);
  });
}

Status ZelvanRpc::EndUnitOf(SessionId session, ff::Service& service, DatabaseId db,
                            Status (ff::Service::*end)(DatabaseId)) {
  // A commit that fails with a storage error still takes the session from one unit to none. A
  // second commit answered with kErrInvalidState leaves the count alone, which would otherwise
  // drop below zero.
  Status result = (service.*end)(db);
  // Committed or not, the unit is over unless the session never had it.
  if (result != kErrInvalidState && result != kErrNotConnected) sessions_.CountUnit(session, -1);
  return result;
}

grpc::Status ZelvanRpc::HoldPress(grpc::ServerContext*, const pb::HoldPressRequest* request,
                                  pb::HoldPressReply* reply) {
  // Lives outside the lambda because Answer clears the reply on a refusal; the holder is put in
  // afterwards.
  PressHolder holder;
  const grpc::Status status = OnDatabase("HoldPress", *request, reply, [&](ff::Service& service) {
    const PressHolder me = wire::FromWire(request->holder());
    if (!NameOk(me.host)) return Status(kErrBadRequest);
    Status result = service.HoldPress(request->database(), me, &holder);
    // The holder may be a client that has just gone (killed, cut off): its
    // session, and with it the hold, ends once its stream sees that. The
    // streams are asked to look now, and the hold tried again until they
    // had time to, so a press right after a crash is not refused. A hold
    // known to be ending is left to the client to wait for.
    const auto deadline = std::chrono::steady_clock::now() + 2 * kConnectionCheck;
    // The deadline is 200 ms away and each round sleeps 10 ms, so there are about twenty tries at
    // most. Any other result, success included, ends the loop at once, as does a holder that is
    // already ending.
    while (result == kErrPressHeld && !holder.ending &&
           std::chrono::steady_clock::now() < deadline) {
      wake_.notify_all();
      std::this_thread::sleep_for(kConnectionCheck / 10);
      result = service.HoldPress(request->database(), me, &holder);
    }
    return result;
  });
  if (reply->result() == kErrPressHeld) wire::ToWire(holder, reply->mutable_holder());
  return status;
}

grpc::Status ZelvanRpc::ReleasePress(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                     pb::ResultReply* reply) {
  return OnDatabase("ReleasePress", *request, reply, [&](ff::Service& service) {
    return service.ReleasePress(request->database());
  });
}

grpc::Status ZelvanRpc::CheckIntegrity(grpc::ServerContext*, const pb::IntegrityRequest* request,
                                       pb::IntegrityReply* reply) {
  std::string finding;
  const IntegrityDepth depth = request->full() ? IntegrityDepth::Full : IntegrityDepth::Press;
  const grpc::Status status = OnDatabase("CheckIntegrity", *request, reply, [&](ff::Service& service) {
    return service.CheckIntegrity(request->database(), depth, &finding);
  });
  // Added only now, since Answer has cleared the reply for kErrDamaged. For other results the
  // finding is left out.
  if (reply->result() == kErrDamaged) reply->set_finding(finding);
  return status;
}

grpc::Status ZelvanRpc::Snapshot(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                 pb::SnapshotReply* reply) {
  return OnDatabase("Snapshot", *request, reply, [&](ff::Service& service) {
    std::string alias;
    Status result = service.Snapshot(request->database(), &alias);
    // Noted before the reply leaves, so the client can open the alias at once: CheckAccess lets a
    // session open its own snapshots without asking the access list. The entry stays until the
    // session ends.
    if (result == kOk) sessions_.AddSnapshot(request->session(), alias);
    reply->set_alias(alias);
    return result;
  });
}

grpc::Status ZelvanRpc::Backup(grpc::ServerContext*, const pb::BackupRequest* request,
                               pb::BackupReply* reply) {
  return OnDatabase("Backup", *request, reply, [&](ff::Service& service) {
    if (!NameOk(request->release())) return Status(kErrBadRequest);
    std::string file;
    Status result = BackupOf(service, request->database(), request->release(), &file);
    reply->set_file(file);
    return result;
  });
}

// Logs the two outcomes an operator would look for: a backup written, and one cut short because
// EndSessions stopped it. Other failures go back to the caller without a line here, and Answer
// logs those of the storage.
Status ZelvanRpc::BackupOf(ff::Service& service, DatabaseId db, const std::string& release,
                           std::string* file) {
  Status result = service.Backup(db, release, file);
  if (result == kOk) LogLine("backup " + Printable(*file) + " written");
  if (result == kErrStopping)
    LogLine(std::string("backup not written: ") + ResultText(kErrStopping));
  return result;
}

grpc::Status ZelvanRpc::PruneBackups(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                     pb::ResultReply* reply) {
  return OnDatabase("PruneBackups", *request, reply, [&](ff::Service& service) {
    return service.PruneBackups(request->database());
  });
}

grpc::Status ZelvanRpc::AppendHistory(grpc::ServerContext*,
                                      const pb::AppendHistoryRequest* request,
                                      pb::ResultReply* reply) {
  return OnDatabase("AppendHistory", *request, reply, [&](ff::Service& service) {
    return service.AppendHistory(request->database(), wire::FromWire(request->entry()));
  });
}

grpc::Status ZelvanRpc::ReadHistory(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                    pb::HistoryReply* reply) {
  return OnDatabase("ReadHistory", *request, reply, [&](ff::Service& service) {
    std::vector<HistoryEntry> entries;
    Status result = service.ReadHistory(request->database(), &entries);
    // Converted before the result is looked at; after a failure Answer drops these entries again.
    for (const HistoryEntry& entry : entries) wire::ToWire(entry, reply->add_entries());
    return result;
  });
}

grpc::Status ZelvanRpc::PressStatus(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                    pb::PressStatusReply* reply) {
  return OnDatabase("PressStatus", *request, reply, [&](ff::Service& service) {
    bool held = false;
    PressHolder holder;
    Status result = service.PressStatus(request->database(), &held, &holder);
    reply->set_held(held);
    // Sent even when nobody holds the press, so a client must look at `held` before it uses the
    // holder.
    wire::ToWire(holder, reply->mutable_holder());
    return result;
  });
}

}  // namespace ff::server
