#include "ff/client/tcp_transport.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "ff/client/certificate_check.h"
#include "ff/client/components.h"
#include "ff/client/unit_read_cache.h"
#include "ff/dictionary/result.h"
#include "ff/proto/rpc_runtime.h"
#include "ff/proto/wire_convert.h"
#include "ff/proto/zelvan.grpc.pb.h"
#include "ff/util/interrupt_wake.h"

namespace ff {

namespace {

namespace pb = ::zelvan::wire;

constexpr auto kConnectTimeout = std::chrono::seconds(10);
// How long after the session's last answer a handshake keeps it without
// asking the server: more than the gap between a step's last call and its
// stamp's handshake, and short enough that a session lost within it is as
// rare as one lost just after a ping (the next call then fails).
constexpr auto kFreshAnswer = std::chrono::milliseconds(100);

std::atomic<std::int64_t> roundTrips{0};

// A call that failed at the transport level; gRPC's message is its cause.
Status FromGrpc(const grpc::Status& status) {
  const auto code = [&] {
    switch (status.error_code()) {
      case grpc::StatusCode::RESOURCE_EXHAUSTED:
        // A message over the size limit, or a server with no thread free.
        return status.error_message().find("larger than max") != std::string::npos
                   ? kErrBadRequest
                   : kErrBusy;
      case grpc::StatusCode::INVALID_ARGUMENT:
      case grpc::StatusCode::OUT_OF_RANGE:
        return kErrBadRequest;
      case grpc::StatusCode::DEADLINE_EXCEEDED:
        return kErrTimeout;
      default:
        return kErrNotConnected;
    }
  }();
  return {code, status.error_message()};
}

// "HOST", "HOST:PORT", "[V6]" or "[V6]:PORT" as a gRPC target HOST:PORT;
// nothing when malformed.
std::optional<std::string> TcpTarget(const std::string& hostAndPort) {
  std::string host = hostAndPort, port;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return std::nullopt;
    const std::string rest = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else if (const auto colon = host.find(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty() || host == "[]") return std::nullopt;
  int number = wire::kDefaultPort;
  if (!port.empty() || hostAndPort.back() == ':') {
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    number = std::stoi(port);
    if (number < 1 || number > 65535) return std::nullopt;
  }
  return host + ":" + std::to_string(number);
}

class TcpService final : public Service {
 public:
  TcpService(std::shared_ptr<grpc::Channel> channel, std::chrono::milliseconds callTimeout)
      : channel_(std::move(channel)),
        stub_(pb::Zelvan::NewStub(channel_)),
        callTimeout_(callTimeout) {}
  ~TcpService() override {
    std::lock_guard lock(connectMutex_);
    EndSession();
  }

  // Keeps a live session opened with the same name (and with it the
  // session's units of work and press holds); opens a new one otherwise,
  // except in place of a lost session that had any: those went with it
  // (the server rolled the units back), so kErrNotConnected.
  Status Handshake(const std::string& serverName) override {
    std::lock_guard lock(connectMutex_);
    // A session that answered a moment ago is alive as surely as one that
    // answers a ping now; after longer (a process stopped and resumed
    // meanwhile) the server is asked.
    if (session_ != 0 && serverName == sessionName_ && AnsweredWithin(kFreshAnswer)) return kOk;
    // Any answer shows the server is alive: a frozen one times out here
    // rather than leaving the connection stream waiting without end.
    pb::SessionRequest ping;
    ping.set_session(session_);
    pb::ResultReply pong;
    const Status alive = Invoke(&pb::Zelvan::Stub::Ping, ping, &pong);
    if (alive == kOk && session_ != 0 && serverName == sessionName_) return kOk;
    if (alive != kOk && alive != kErrNotConnected) return alive;
    const bool carried = openUnits_ > 0 || pressHolds_ > 0;
    EndSession();
    if (carried) return kErrNotConnected;
    pb::ConnectRequest request;
    request.set_server_name(serverName);
    auto context = std::make_unique<grpc::ClientContext>();
    ++roundTrips;
    auto stream = stub_->Connect(context.get(), request);
    pb::ConnectEvent event;
    if (!stream->Read(&event)) {
      const grpc::Status status = stream->Finish();
      return status.ok() ? Status(kErrNotConnected) : FromGrpc(status);
    }
    if (event.result() != kOk) {
      context->TryCancel();
      stream->Finish();
      return Status::FromCode(event.result(), event.message());
    }
    connectContext_ = std::move(context);
    connectStream_ = std::move(stream);
    session_ = event.session();
    sessionName_ = serverName;
    return kOk;
  }

  // A database the client closes stays open on the server for the session,
  // one per alias, and the next open of that alias takes it up again
  // without a call (the components close and open again at every step).
  // Until then calls on it are refused here, as the server refuses calls
  // on a closed database.
  Status OpenDatabase(const std::string& alias, DatabaseId* id) override {
    {
      std::lock_guard lock(databasesMutex_);
      if (auto kept = closed_.find(alias); kept != closed_.end()) {
        *id = kept->second;
        closed_.erase(kept);
        return kOk;
      }
    }
    pb::OpenDatabaseRequest request;
    request.set_session(session_);
    request.set_alias(alias);
    pb::OpenDatabaseReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::OpenDatabase, request, &reply);
    if (result == kOk) {
      *id = reply.database();
      std::lock_guard lock(databasesMutex_);
      aliases_[*id] = alias;
    }
    return result;
  }

  Status CloseDatabase(DatabaseId id) override {
    {
      std::lock_guard lock(databasesMutex_);
      if (ClosedLocked(id)) return kErrNotConnected;
      if (auto open = aliases_.find(id); open != aliases_.end() && !closed_.count(open->second)) {
        closed_[open->second] = id;
        return kOk;
      }
      aliases_.erase(id);
    }
    pb::ResultReply reply;
    return Invoke(&pb::Zelvan::Stub::CloseDatabase, DatabaseRequest(id), &reply);
  }

  Status GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override {
    if (!Closed(db) && reads_.Dictionary(db, table, stream)) return kOk;
    pb::DictionaryReply reply;
    Status result =
        Invoke(&pb::Zelvan::Stub::GetDictionary, Addressed<pb::TableRequest>(db, table), &reply);
    if (result == kOk) {
      *stream = std::move(*reply.mutable_dictionary());
      reads_.KeepDictionary(db, table, *stream);
    }
    return result;
  }

  Status CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override {
    auto request = Addressed<pb::CreateTableRequest>(db, table);
    request.set_dictionary(stream);
    pb::ResultReply reply;
    reads_.Changed();
    return Invoke(&pb::Zelvan::Stub::CreateTable, request, &reply);
  }

  Status Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                     const std::vector<std::string>& fieldMap, TaskId* task) override {
    auto request = Addressed<pb::RestructureRequest>(db, table);
    request.set_dictionary(stream);
    wire::StringsToWire(fieldMap, request.mutable_field_map());
    pb::RestructureReply reply;
    reads_.Changed();
    Status result = Invoke(&pb::Zelvan::Stub::Restructure, request, &reply);
    if (result == kOk) {
      *task = reply.task();
      reads_.TaskStarted(*task);
      if (reply.has_first_status()) {
        std::lock_guard lock(firstStatusMutex_);
        firstStatus_[*task] = std::move(*reply.mutable_first_status());
      }
    }
    return result;
  }

  Status GetTaskStatus(TaskId task, TaskStatus* status) override {
    if (std::optional<pb::TaskStatusReply> first = TakeFirstStatus(task))
      return TaskStatusRead(task, *first, Status::FromCode(first->result(), first->message()),
                            status);
    pb::TaskStatusRequest request;
    request.set_session(session_);
    request.set_task(task);
    pb::TaskStatusReply reply;
    return TaskStatusRead(task, reply, Invoke(&pb::Zelvan::Stub::GetTaskStatus, request, &reply),
                          status);
  }

  Status ListTables(DatabaseId db, std::vector<std::string>* tables) override {
    pb::ListTablesReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::ListTables, DatabaseRequest(db), &reply);
    if (result == kOk) *tables = wire::StringsFromWire(reply.tables());
    return result;
  }

  Status ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
                  std::vector<Row>* rows) override {
    auto request = Addressed<pb::ReadRowsRequest>(db, table);
    request.set_after_row_id(afterRowId);
    request.set_limit(limit);
    pb::RowsReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::ReadRows, request, &reply);
    if (result != kOk) return result;
    return RowsRead(kOk, reply.rows(), rows);
  }

  Status CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override {
    pb::CountReply reply;
    Status result =
        Invoke(&pb::Zelvan::Stub::CountRows, Addressed<pb::TableRequest>(db, table), &reply);
    if (result == kOk) *count = reply.count();
    return result;
  }

  Status Locate(DatabaseId db, const std::string& table, const std::string& field, const Value& key,
                LocateOptions options, bool* found, Row* row) override {
    auto request = Addressed<pb::LocateRequest>(db, table);
    request.set_field(field);
    wire::ToWire(key, request.mutable_key());
    request.set_case_insensitive(options.caseInsensitive);
    request.set_partial_key(options.partialKey);
    pb::LocateReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::Locate, request, &reply);
    if (result != kOk) return result;
    *found = reply.found();
    if (reply.found()) *row = wire::FromWire(reply.row());
    return kOk;
  }

  Status InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                   std::int64_t* rowId) override {
    auto request = Addressed<pb::InsertRowRequest>(db, table);
    wire::ToWire(values, request.mutable_values());
    pb::InsertRowReply reply;
    reads_.Changed();
    Status result = Invoke(&pb::Zelvan::Stub::InsertRow, request, &reply);
    if (result == kOk) *rowId = reply.row_id();
    return result;
  }

  Status InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                    const std::vector<std::vector<Value>>& rows) override {
    auto request = Addressed<pb::InsertRowsRequest>(db, table);
    wire::StringsToWire(fields, request.mutable_fields());
    request.mutable_rows()->Reserve(static_cast<int>(rows.size()));
    pb::ValueList list;
    for (const auto& row : rows) {
      list.Clear();
      for (const Value& value : row) wire::ToWire(value, list.add_values());
      list.SerializeToString(request.add_rows());
    }
    pb::ResultReply reply;
    reads_.Changed();
    return Invoke(&pb::Zelvan::Stub::InsertRows, request, &reply);
  }

  Status UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                   const std::vector<FieldValue>& values) override {
    auto request = Addressed<pb::UpdateRowRequest>(db, table);
    request.set_row_id(rowId);
    wire::ToWire(values, request.mutable_values());
    pb::ResultReply reply;
    reads_.Changed();
    return Invoke(&pb::Zelvan::Stub::UpdateRow, request, &reply);
  }

  Status BeginUnit(DatabaseId db) override {
    Status result = OnDatabase(&pb::Zelvan::Stub::BeginUnit, db);
    if (result == kOk) {
      ++openUnits_;
      reads_.UnitBegun(db);
    }
    return result;
  }
  Status CommitUnit(DatabaseId db) override {
    reads_.UnitEnded(db);
    return EndUnit(OnDatabase(&pb::Zelvan::Stub::CommitUnit, db));
  }
  Status RollbackUnit(DatabaseId db) override {
    reads_.UnitEnded(db);
    return EndUnit(OnDatabase(&pb::Zelvan::Stub::RollbackUnit, db));
  }
  Status ReleasePress(DatabaseId db) override {
    Status result = OnDatabase(&pb::Zelvan::Stub::ReleasePress, db);
    if (result == kOk && pressHolds_ > 0) --pressHolds_;
    return result;
  }

  Status HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override {
    pb::HoldPressRequest request;
    request.set_session(session_);
    request.set_database(db);
    wire::ToWire(me, request.mutable_holder());
    pb::HoldPressReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::HoldPress, request, &reply);
    if (result == kOk) ++pressHolds_;
    if (result == kErrPressHeld && holder) *holder = wire::FromWire(reply.holder());
    return result;
  }

  Status CheckIntegrity(DatabaseId db, IntegrityDepth depth, std::string* finding) override {
    pb::IntegrityRequest request;
    request.set_session(session_);
    request.set_database(db);
    request.set_full(depth == IntegrityDepth::Full);
    pb::IntegrityReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::CheckIntegrity, request, &reply);
    if (result == kOk) finding->clear();
    if (result == kErrDamaged) *finding = reply.finding();
    return result;
  }

  Status Snapshot(DatabaseId db, std::string* alias) override {
    pb::SnapshotReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::Snapshot, DatabaseRequest(db), &reply);
    if (result == kOk) *alias = reply.alias();
    return result;
  }

  Status Backup(DatabaseId db, const std::string& release, std::string* file) override {
    pb::BackupRequest request;
    request.set_session(session_);
    request.set_database(db);
    request.set_release(release);
    pb::BackupReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::Backup, request, &reply);
    if (result == kOk) *file = reply.file();
    return result;
  }

  Status PruneBackups(DatabaseId db) override {
    return OnDatabase(&pb::Zelvan::Stub::PruneBackups, db);
  }

  Status AppendHistory(DatabaseId db, const HistoryEntry& entry) override {
    pb::AppendHistoryRequest request;
    request.set_session(session_);
    request.set_database(db);
    wire::ToWire(entry, request.mutable_entry());
    pb::ResultReply reply;
    reads_.Changed();
    return Invoke(&pb::Zelvan::Stub::AppendHistory, request, &reply);
  }

  Status ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override {
    pb::HistoryReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::ReadHistory, DatabaseRequest(db), &reply);
    if (result != kOk) return result;
    entries->clear();
    for (const auto& entry : reply.entries()) entries->push_back(wire::FromWire(entry));
    return kOk;
  }

  bool ReadsRowsWithOpen() const override { return true; }
  Status OpenTable(DatabaseId db, const std::string& table, int limit, std::string* stream,
                   std::vector<Row>* rows) override {
    if (!Closed(db) && reads_.Opened(db, table, limit, stream, rows)) return kOk;
    auto request = Addressed<pb::OpenTableRequest>(db, table);
    request.set_limit(limit);
    pb::OpenTableReply reply;
    Status result;
    if (!InvokeCombined(&pb::Zelvan::Stub::OpenTable, request, &reply, &result))
      return Service::OpenTable(db, table, limit, stream, rows);
    if (result != kOk) return result;
    *stream = std::move(*reply.mutable_dictionary());
    const Status read = RowsRead(reply.read_result(), reply.rows(), rows);
    if (read.ok()) reads_.KeepOpened(db, table, limit, *stream, *rows);
    return read;
  }

  Status PostRow(DatabaseId db, const std::string& table, std::int64_t* rowId,
                 const std::vector<FieldValue>& values, int limit, std::vector<Row>* rows,
                 bool* written) override {
    auto request = Addressed<pb::PostRowRequest>(db, table);
    request.set_row_id(*rowId);
    wire::ToWire(values, request.mutable_values());
    request.set_limit(limit);
    pb::PostRowReply reply;
    Status result;
    reads_.Changed();
    if (!InvokeCombined(&pb::Zelvan::Stub::PostRow, request, &reply, &result))
      return Service::PostRow(db, table, rowId, values, limit, rows, written);
    *written = result == kOk;
    if (result != kOk) return result;
    *rowId = reply.row_id();
    return RowsRead(reply.read_result(), reply.rows(), rows);
  }

  Status CommitRecorded(DatabaseId db, const HistoryEntry& entry, bool* recorded) override {
    pb::CommitRecordedRequest request;
    request.set_session(session_);
    request.set_database(db);
    wire::ToWire(entry, request.mutable_entry());
    pb::CommitRecordedReply reply;
    Status result;
    reads_.Changed();
    if (!InvokeCombined(&pb::Zelvan::Stub::CommitRecorded, request, &reply, &result))
      return Service::CommitRecorded(db, entry, recorded);
    *recorded = result == kOk;
    if (result != kOk) return result;
    reads_.UnitEnded(db);
    return EndUnit(Status::FromCode(reply.commit_result(), reply.commit_message()));
  }

  Status PressStatus(DatabaseId db, bool* held, PressHolder* holder) override {
    pb::PressStatusReply reply;
    Status result = Invoke(&pb::Zelvan::Stub::PressStatus, DatabaseRequest(db), &reply);
    if (result != kOk) return result;
    *held = reply.held();
    *holder = wire::FromWire(reply.holder());
    return kOk;
  }

  // See CallPress.
  Status Press(const std::string& wireRequest,
               const std::function<void(const std::string&)>& onEvent,
               const std::function<bool()>& interrupted, bool* unsupported) {
    pb::PressRequest request;
    if (!request.ParseFromString(wireRequest)) return kErrBadRequest;
    request.set_session(session_);
    request.set_event_batches(true);
    // No deadline: a press takes as long as its steps; an interruption
    // that the server does not answer in a call's time cancels the call.
    grpc::ClientContext context;
    ++roundTrips;
    const auto stream = stub_->Press(&context);
    std::mutex writing;
    bool writesDone = false;
    const auto endWrites = [&] {
      std::lock_guard lock(writing);
      if (!writesDone) stream->WritesDone();
      writesDone = true;
    };
    InterruptWaiter waiter;
    std::thread watcher([&] {
      while (!interrupted())
        if (!waiter.Wait(kInterruptRecheck)) return;  // the press ended
      {
        std::lock_guard lock(writing);
        pb::PressRequest stop;
        stop.set_interrupt(true);
        if (!writesDone) stream->Write(stop);
      }
      using std::chrono::steady_clock;
      const auto deadline = steady_clock::now() + callTimeout_;
      for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now())
        if (!waiter.Wait(std::chrono::ceil<std::chrono::milliseconds>(deadline - now))) return;
      context.TryCancel();
    });
    bool ended = false;
    {
      std::lock_guard lock(writing);
      if (!stream->Write(request)) writesDone = true;
    }
    pb::PressEvent event;
    while (stream->Read(&event)) {
      for (const pb::PressEvent& one : event.batch()) onEvent(one.SerializeAsString());
      if (event.batch_size() > 0) continue;
      onEvent(event.SerializeAsString());
      if (event.has_outcome() || event.has_refused()) {
        ended = true;
        endWrites();
      }
    }
    waiter.End();
    watcher.join();
    const grpc::Status status = stream->Finish();
    if (ended) return kOk;
    if (status.error_code() == grpc::StatusCode::UNIMPLEMENTED) {
      *unsupported = true;
      return {kErrNotConnected, "the server has no press next to the data"};
    }
    return status.ok() ? Status(kErrNotConnected) : FromGrpc(status);
  }

 private:
  // How often the watcher asks about an interruption that no signal raised
  // the interrupt wake for.
  static constexpr auto kInterruptRecheck = std::chrono::seconds(1);

  // The caller holds databasesMutex_.
  bool ClosedLocked(DatabaseId id) const {
    for (const auto& [alias, closed] : closed_)
      if (closed == id) return true;
    return false;
  }
  bool Closed(DatabaseId id) {
    std::lock_guard lock(databasesMutex_);
    return ClosedLocked(id);
  }

  // A request on a database the client has closed.
  template <class Request>
  bool OnClosedDatabase(const Request& request) {
    if constexpr (requires { request.database(); }) return Closed(request.database());
    return false;
  }

  template <class Request, class Reply>
  Status Invoke(
      grpc::Status (pb::Zelvan::Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
      const Request& request, Reply* reply) {
    if (OnClosedDatabase(request)) return kErrNotConnected;
    grpc::ClientContext context;
    SetDeadline(&context);
    ++roundTrips;
    const grpc::Status status = (stub_.get()->*method)(&context, request, reply);
    if (!status.ok()) return FromGrpc(status);
    NoteAnswer(reply->result());
    return Status::FromCode(reply->result(), reply->message());
  }

  void SetDeadline(grpc::ClientContext* context) const {
    context->set_deadline(std::chrono::system_clock::now() + callTimeout_);
  }

  // The session answered a call of its own: it was alive then.
  void NoteAnswer(int result) {
    if (result != kErrNotConnected)
      lastAnswer_ = std::chrono::steady_clock::now().time_since_epoch().count();
  }
  bool AnsweredWithin(std::chrono::steady_clock::duration age) const {
    const std::chrono::steady_clock::time_point last{
        std::chrono::steady_clock::duration(lastAnswer_.load())};
    return std::chrono::steady_clock::now() - last < age;
  }

  // A call that stands for several: false when the server does not know
  // it (an older server), so the caller sends the parts instead.
  template <class Request, class Reply>
  bool InvokeCombined(
      grpc::Status (pb::Zelvan::Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
      const Request& request, Reply* reply, Status* result) {
    if (!combinedCalls_) return false;
    if (OnClosedDatabase(request)) {
      *result = kErrNotConnected;
      return true;
    }
    grpc::ClientContext context;
    SetDeadline(&context);
    ++roundTrips;
    const grpc::Status status = (stub_.get()->*method)(&context, request, reply);
    if (status.error_code() == grpc::StatusCode::UNIMPLEMENTED) {
      combinedCalls_ = false;
      return false;
    }
    if (status.ok()) NoteAnswer(reply->result());
    *result = status.ok() ? Status::FromCode(reply->result(), reply->message()) : FromGrpc(status);
    return true;
  }

  // The status a task's start brought, for its first status query only.
  std::optional<pb::TaskStatusReply> TakeFirstStatus(TaskId task) {
    std::lock_guard lock(firstStatusMutex_);
    auto it = firstStatus_.find(task);
    if (it == firstStatus_.end()) return std::nullopt;
    std::optional<pb::TaskStatusReply> first = std::move(it->second);
    firstStatus_.erase(it);
    return first;
  }

  Status TaskStatusRead(TaskId task, const pb::TaskStatusReply& reply, Status result,
                        TaskStatus* status) {
    if (result == kOk) *status = wire::FromWire(reply);
    if (result == kOk && status->finished) reads_.TaskEnded(task);
    return result;
  }

  // The rows part of a combined reply.
  static Status RowsRead(int readResult, const google::protobuf::RepeatedPtrField<pb::Row>& wireRows,
                         std::vector<Row>* rows) {
    if (readResult != kOk) return Status::FromCode(readResult);
    rows->clear();
    rows->reserve(wireRows.size());
    for (const auto& row : wireRows) rows->push_back(wire::FromWire(row));
    return kOk;
  }

  Status OnDatabase(grpc::Status (pb::Zelvan::Stub::*method)(grpc::ClientContext*,
                                                             const pb::DatabaseRequest&,
                                                             pb::ResultReply*),
                    DatabaseId db) {
    pb::ResultReply reply;
    return Invoke(method, DatabaseRequest(db), &reply);
  }

  pb::DatabaseRequest DatabaseRequest(DatabaseId db) const {
    pb::DatabaseRequest request;
    request.set_session(session_);
    request.set_database(db);
    return request;
  }

  // A request of this session about `table` of `db`.
  template <class Request>
  Request Addressed(DatabaseId db, const std::string& table) const {
    Request request;
    request.set_session(session_);
    request.set_database(db);
    request.set_table(table);
    return request;
  }

  // The unit is over once the server answered about it, committed or not;
  // without an answer it may still be open.
  Status EndUnit(Status result) {
    if (result != kErrNotConnected && result != kErrTimeout && openUnits_ > 0) --openUnits_;
    return result;
  }

  // Ends the connection stream; the server then closes the session.
  void EndSession() {
    if (connectStream_) {
      connectContext_->TryCancel();
      connectStream_->Finish();
    }
    connectStream_.reset();
    connectContext_.reset();
    session_ = 0;
    lastAnswer_ = 0;
    sessionName_.clear();
    openUnits_ = 0;
    pressHolds_ = 0;
    {
      std::lock_guard lock(firstStatusMutex_);
      firstStatus_.clear();
    }
    std::lock_guard lock(databasesMutex_);
    aliases_.clear();
    closed_.clear();
    reads_.Clear();
  }

  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<pb::Zelvan::Stub> stub_;
  const std::chrono::milliseconds callTimeout_;
  std::mutex connectMutex_;
  std::unique_ptr<grpc::ClientContext> connectContext_;
  std::unique_ptr<grpc::ClientReader<pb::ConnectEvent>> connectStream_;
  std::atomic<std::uint64_t> session_{0};
  std::string sessionName_;  // the name the session was opened with
  // When the session last answered a call (steady clock ticks; 0: never).
  std::atomic<std::chrono::steady_clock::rep> lastAnswer_{0};
  // What the session carries that a new session would not: its open units
  // of work and press holds.
  std::atomic<int> openUnits_{0}, pressHolds_{0};
  std::atomic<bool> combinedCalls_{true};  // the server knows OpenTable and PostRow
  std::mutex databasesMutex_;
  std::map<DatabaseId, std::string> aliases_;  // the session's open databases
  std::map<std::string, DatabaseId> closed_;   // closed here, open on the server, by alias
  UnitReadCache reads_;
  std::mutex firstStatusMutex_;
  std::map<TaskId, pb::TaskStatusReply> firstStatus_;  // brought by the task's start
};

// Waits until the channel is connected: kOk; kErrNotConnected when the
// server refuses, kErrTimeout when it does not answer within the call
// deadline (kConnectTimeout at most).
int WaitConnected(grpc::Channel& channel, std::chrono::milliseconds callTimeout) {
  const auto deadline = std::chrono::system_clock::now() +
                        std::min<std::chrono::milliseconds>(kConnectTimeout, callTimeout);
  for (;;) {
    const grpc_connectivity_state state = channel.GetState(true);
    if (state == GRPC_CHANNEL_READY) return kOk;
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_SHUTDOWN)
      return kErrNotConnected;
    if (!channel.WaitForStateChange(state, deadline)) return kErrTimeout;
  }
}

// The client's certificate files, read from its configuration folder.
struct ClientFiles {
  std::string folder;
  std::string certificate, key, ca;  // PEM; all empty for plaintext
  bool tls() const { return !certificate.empty(); }
};

// All three files make TLS; none makes plaintext; some of them are a
// mistake that must not fall back to plaintext unnoticed.
bool ReadClientFiles(const std::string& folder, ClientFiles* files, std::string* cause) {
  files->folder = folder;
  int found = 0;
  std::string missing;
  for (auto [name, pem] : {std::pair{kClientCertificateFile, &files->certificate},
                           std::pair{kClientKeyFile, &files->key},
                           std::pair{kClientCaFile, &files->ca}}) {
    std::ifstream in(files->folder + name, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    *pem = text.str();
    if (pem->empty())
      missing += std::string(missing.empty() ? "" : ", ") + name;
    else
      ++found;
  }
  if (found == 0 || found == 3) return true;
  *cause = "TLS needs " + std::string(kClientCertificateFile) + ", " + kClientKeyFile + " and " +
           kClientCaFile + " in " + files->folder + ": " + missing + " missing or empty";
  return false;
}

std::shared_ptr<grpc::Channel> NewChannel(const std::string& target, const ClientFiles& files) {
  wire::PrepareRpcRuntime();
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);  // a connection of its own
  args.SetMaxReceiveMessageSize(wire::kMaxMessageBytes);
  args.SetMaxSendMessageSize(wire::kMaxRequestBytes);  // refused here, not after sending
  args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 30000);
  args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
  args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  if (!files.tls())
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
  // The server's certificate must be signed by the CA and name the host
  // connected to.
  grpc::SslCredentialsOptions options;
  options.pem_root_certs = files.ca;
  options.pem_private_key = files.key;
  options.pem_cert_chain = files.certificate;
  return grpc::CreateCustomChannel(target, grpc::SslCredentials(options), args);
}

// What a call on `channel` answers at the transport level: gRPC names the
// last connection error. OK when the server answered.
grpc::Status Probe(const std::shared_ptr<grpc::Channel>& channel,
                   std::chrono::milliseconds timeout) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + timeout);
  pb::SessionRequest request;
  pb::ResultReply reply;
  ++roundTrips;
  return pb::Zelvan::NewStub(channel)->Ping(&context, request, &reply);
}

// Why a connection to a server failed, for the user. `reached`: the TLS
// handshake seemed to succeed, and the first call failed.
std::string FailureCause(const ClientFiles& files, const grpc::Status& status, bool reached) {
  const std::string detail = " [" + status.error_message() + "]";
  const auto says = [&](const char* text) {
    return status.error_message().find(text) != std::string::npos;
  };
  if (!reached &&
      (says("Connection refused") || status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED))
    return "connection refused or no answer";
  if (!files.tls())
    return "the server refused the plaintext handshake: it wants TLS with a client certificate (" +
           std::string(kClientCertificateFile) + ", " + kClientKeyFile + " and " + kClientCaFile +
           " in " + files.folder + ")" + detail;
  // The server ends the handshake when it refuses the client's
  // certificate; the client fails it when it refuses the server's.
  if (reached || says("Socket closed") || says("reset by peer")) {
    const std::string problem = CertificateProblem(files.certificate, files.ca);
    return "the server ended the TLS handshake: it did not accept this client's certificate (" +
           files.folder + kClientCertificateFile + ")" + (problem.empty() ? "" : ": " + problem) +
           detail;
  }
  return "the TLS handshake failed: the server's certificate is not signed by " + files.folder +
         kClientCaFile + " or does not name the host connected to, or the server does not speak "
         "TLS" + detail;
}

// A connected channel to `target` in `ready`, or why there is none (as
// WaitConnected) with the cause for the user. Channels stay open for the
// life of the process, one per target and client files: the upgrade
// connects again at every step, and a new TCP connection each time would
// cost more than the step's calls. A channel that cannot reach its server
// is replaced by a new one, which tries at once instead of waiting out the
// old one's back-off.
int ReadyChannel(const std::string& target, const ClientOptions& options,
                 std::shared_ptr<grpc::Channel>* ready, std::string* cause) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<grpc::Channel>> channels;
  ClientFiles files;
  if (!ReadClientFiles(options.ConfigDir(), &files, cause)) return kErrNotConnected;
  const std::string key = target + '\n' + files.certificate + files.key + files.ca;
  std::shared_ptr<grpc::Channel> channel;
  {
    std::lock_guard lock(mutex);
    channel = channels[key];
  }
  if (channel && WaitConnected(*channel, options.callTimeout) == kOk) {
    *ready = std::move(channel);
    return kOk;
  }
  channel = NewChannel(target, files);
  int connected = WaitConnected(*channel, options.callTimeout);
  if (connected != kErrTimeout) {
    // A server that refuses the client's certificate may do so only after
    // the handshake: the first call shows it.
    const grpc::Status status =
        Probe(channel, connected == kOk ? options.callTimeout : std::chrono::milliseconds(1000));
    if (status.ok()) {
      connected = kOk;
    } else if (connected == kOk && status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) {
      connected = kErrTimeout;
    } else {
      *cause = FailureCause(files, status, connected == kOk);
      connected = kErrNotConnected;
    }
  }
  if (connected == kErrTimeout) *cause = ResultText(kErrTimeout);
  std::lock_guard lock(mutex);
  channels[key] = connected == kOk ? channel : nullptr;
  if (connected == kOk) *ready = std::move(channel);
  return connected;
}

}  // namespace

std::int64_t TcpRoundTrips() { return roundTrips.load(); }

std::string TcpEndpoint(const std::string& hostAndPort) {
  return TcpTarget(hostAndPort).value_or(hostAndPort);
}

Status ConnectTcp(const std::string& hostAndPort, std::shared_ptr<Service>* service,
                  const ClientOptions& options) {
  const auto target = TcpTarget(hostAndPort);
  if (!target) return {kErrNotConnected, "malformed address \"" + hostAndPort + "\""};
  std::shared_ptr<grpc::Channel> channel;
  std::string why;
  if (const int unreachable = ReadyChannel(*target, options, &channel, &why))
    return Status::FromCode(unreachable, why);
  *service = std::make_shared<TcpService>(std::move(channel), options.callTimeout);
  return kOk;
}

Status CallPress(Service& service, const std::string& request,
                 const std::function<void(const std::string&)>& event,
                 const std::function<bool()>& interrupted, bool* unsupported) {
  *unsupported = false;
  auto* tcp = dynamic_cast<TcpService*>(&service);
  if (!tcp) return {kErrBadRequest, "a press next to the data needs a TCP/IP connection"};
  return tcp->Press(request, event, interrupted, unsupported);
}

}  // namespace ff
