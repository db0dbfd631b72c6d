#include "ff/server/zelvan_rpc.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "ff/dictionary/result.h"
#include "ff/proto/protocol.h"
#include "ff/proto/wire_convert.h"
#include "ff/server/request_checks.h"
#include "ff/server/server_log.h"

namespace ff::server {

namespace {

// A database id the session did not open is answered as the engine answers
// an id it does not know.
constexpr int kUnknownDatabase = kErrNotConnected;

std::string Describe(const SessionRegistry::Info& info) {
  return info.peer + " (connection " + std::to_string(info.number) + ")";
}

}  // namespace

ZelvanRpc::ZelvanRpc(std::shared_ptr<ff::Service> engine, bool allowFaultInjection)
    : engine_(std::move(engine)), allowFaultInjection_(allowFaultInjection) {}

void ZelvanRpc::EndSessions() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
}

void ZelvanRpc::AwaitCalls(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (callsInFlight_ > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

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

int ZelvanRpc::CheckDatabase(SessionId session, DatabaseId db) const {
  if (!sessions_.Find(session)) return kErrNotConnected;
  if (!sessions_.DatabaseAlias(session, db)) return kUnknownDatabase;
  return kOk;
}

int ZelvanRpc::CheckTable(SessionId session, DatabaseId db, const std::string& table) const {
  if (!NameOk(table)) return kErrBadRequest;
  return CheckDatabase(session, db);
}

template <class Reply, class Serve>
grpc::Status ZelvanRpc::Answer(const char* call, Reply* reply, Serve&& serve) {
  struct InFlight {
    std::atomic<int>& count;
    explicit InFlight(std::atomic<int>& c) : count(c) { ++count; }
    ~InFlight() { --count; }
  } inFlight(callsInFlight_);
  int result = kErrUnknown;
  try {
    result = serve();
  } catch (const std::exception& e) {
    LogLine(std::string(call) + ": " + Printable(e.what()));
  } catch (...) {
    LogLine(std::string(call) + ": unexpected failure");
  }
  if (result != kOk) reply->Clear();
  reply->set_result(result);
  return grpc::Status::OK;
}

template <class Request, class Reply, class Serve>
grpc::Status ZelvanRpc::OnTable(const char* call, const Request& request, Reply* reply,
                                Serve&& serve) {
  return Answer(call, reply, [&]() -> int {
    const int checked = CheckTable(request.session(), request.database(), request.table());
    return checked != kOk ? checked : serve();
  });
}

grpc::Status ZelvanRpc::Connect(grpc::ServerContext* context, const pb::ConnectRequest* request,
                                grpc::ServerWriter<pb::ConnectEvent>* writer) {
  const std::string peer = context->peer();
  pb::ConnectEvent event;
  Answer("Connect", &event, [&] {
    return NameOk(request->server_name()) ? engine_->Handshake(request->server_name())
                                          : int{kErrBadRequest};
  });
  if (event.result() != kOk) {
    LogLine("refused " + peer + ": " + ResultText(event.result()) + " \"" +
            Printable(request->server_name()) + "\"");
    writer->Write(event);
    return grpc::Status::OK;
  }

  const SessionId session = sessions_.Open(peer);
  const auto info = *sessions_.Find(session);
  LogLine("connected " + Describe(info));
  event.set_session(session);
  if (writer->Write(event, grpc::WriteOptions().set_write_through())) {
    std::unique_lock lock(mutex_);
    while (!ending_ && !context->IsCancelled())
      wake_.wait_for(lock, std::chrono::milliseconds(100));
  }
  for (DatabaseId db : sessions_.Close(session)) engine_->CloseDatabase(db);
  LogLine("disconnected " + Describe(info));
  return grpc::Status::OK;
}

grpc::Status ZelvanRpc::OpenDatabase(grpc::ServerContext*, const pb::OpenDatabaseRequest* request,
                                     pb::OpenDatabaseReply* reply) {
  return Answer("OpenDatabase", reply, [&]() -> int {
    const auto info = sessions_.Find(request->session());
    if (!info) return kErrNotConnected;
    if (!NameOk(request->alias())) return kErrBadRequest;
    DatabaseId db = 0;
    const int result = engine_->OpenDatabase(request->alias(), &db);
    if (result != kOk) {
      LogLine("refused alias \"" + Printable(request->alias()) + "\" for " + Describe(*info) +
              ": " + ResultText(result));
      return result;
    }
    if (!sessions_.AddDatabase(request->session(), db, request->alias())) {
      engine_->CloseDatabase(db);
      return kErrNotConnected;
    }
    reply->set_database(db);
    return kOk;
  });
}

grpc::Status ZelvanRpc::CloseDatabase(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                      pb::ResultReply* reply) {
  return Answer("CloseDatabase", reply, [&]() -> int {
    const int checked = CheckDatabase(request->session(), request->database());
    if (checked != kOk) return checked;
    if (!sessions_.RemoveDatabase(request->session(), request->database())) return kUnknownDatabase;
    return engine_->CloseDatabase(request->database());
  });
}

grpc::Status ZelvanRpc::GetDictionary(grpc::ServerContext*, const pb::TableRequest* request,
                                      pb::DictionaryReply* reply) {
  return OnTable("GetDictionary", *request, reply, [&]() -> int {
    return engine_->GetDictionary(request->database(), request->table(),
                                  reply->mutable_dictionary());
  });
}

grpc::Status ZelvanRpc::CreateTable(grpc::ServerContext*, const pb::CreateTableRequest* request,
                                    pb::ResultReply* reply) {
  return OnTable("CreateTable", *request, reply, [&]() -> int {
    return engine_->CreateTable(request->database(), request->table(), request->dictionary());
  });
}

grpc::Status ZelvanRpc::Restructure(grpc::ServerContext*, const pb::RestructureRequest* request,
                                    pb::RestructureReply* reply) {
  return OnTable("Restructure", *request, reply, [&]() -> int {
    if (!FieldMapOk(request->field_map())) return kErrBadRequest;
    TaskId task = -1;
    const int result =
        engine_->Restructure(request->database(), request->table(), request->dictionary(),
                             wire::StringsFromWire(request->field_map()), &task);
    if (result != kOk) return result;
    const auto info = sessions_.Find(request->session());
    const auto alias = sessions_.DatabaseAlias(request->session(), request->database());
    std::string what = "restructure of " + Printable(request->table()) + " in alias " +
                       Printable(alias.value_or("?")) + " for " +
                       (info ? Describe(*info) : std::string("a closed connection"));
    LogLine("task " + std::to_string(task) + " started: " + what);
    {
      std::lock_guard lock(mutex_);
      runningTasks_[task] = std::move(what);
    }
    reply->set_task(task);
    return kOk;
  });
}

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
  return Answer("GetTaskStatus", reply, [&]() -> int {
    if (!sessions_.Find(request->session())) return kErrNotConnected;
    TaskStatus status;
    const int result = engine_->GetTaskStatus(request->task(), &status);
    if (result != kOk) return result;
    NoteTaskStatus(request->task(), status);
    wire::ToWire(status, reply);
    return kOk;
  });
}

grpc::Status ZelvanRpc::ListTables(grpc::ServerContext*, const pb::DatabaseRequest* request,
                                   pb::ListTablesReply* reply) {
  return Answer("ListTables", reply, [&]() -> int {
    const int checked = CheckDatabase(request->session(), request->database());
    if (checked != kOk) return checked;
    std::vector<std::string> tables;
    const int result = engine_->ListTables(request->database(), &tables);
    if (result == kOk) wire::StringsToWire(tables, reply->mutable_tables());
    return result;
  });
}

grpc::Status ZelvanRpc::ReadRows(grpc::ServerContext*, const pb::ReadRowsRequest* request,
                                 pb::RowsReply* reply) {
  return OnTable("ReadRows", *request, reply, [&]() -> int {
    const int limit = std::min(request->limit(), wire::kMaxRowsPerRequest);
    std::vector<Row> rows;
    const int result = engine_->ReadRows(request->database(), request->table(),
                                         request->after_row_id(), limit, &rows);
    if (result != kOk) return result;
    reply->mutable_rows()->Reserve(static_cast<int>(rows.size()));
    for (const Row& row : rows) wire::ToWire(row, reply->add_rows());
    return kOk;
  });
}

grpc::Status ZelvanRpc::CountRows(grpc::ServerContext*, const pb::TableRequest* request,
                                  pb::CountReply* reply) {
  return OnTable("CountRows", *request, reply, [&]() -> int {
    std::int64_t count = 0;
    const int result = engine_->CountRows(request->database(), request->table(), &count);
    reply->set_count(count);
    return result;
  });
}

grpc::Status ZelvanRpc::Locate(grpc::ServerContext*, const pb::LocateRequest* request,
                               pb::LocateReply* reply) {
  return OnTable("Locate", *request, reply, [&]() -> int {
    if (!NameOk(request->field())) return kErrBadRequest;
    LocateOptions options;
    options.caseInsensitive = request->case_insensitive();
    options.partialKey = request->partial_key();
    bool found = false;
    Row row;
    const int result = engine_->Locate(request->database(), request->table(), request->field(),
                                       wire::FromWire(request->key()), options, &found, &row);
    if (result != kOk) return result;
    reply->set_found(found);
    if (found) wire::ToWire(row, reply->mutable_row());
    return kOk;
  });
}

grpc::Status ZelvanRpc::InsertRow(grpc::ServerContext*, const pb::InsertRowRequest* request,
                                  pb::InsertRowReply* reply) {
  return OnTable("InsertRow", *request, reply, [&]() -> int {
    if (!FieldValuesOk(request->values())) return kErrBadRequest;
    std::int64_t rowId = 0;
    const int result = engine_->InsertRow(request->database(), request->table(),
                                          wire::FromWire(request->values()), &rowId);
    reply->set_row_id(rowId);
    return result;
  });
}

grpc::Status ZelvanRpc::InsertRows(grpc::ServerContext*, const pb::InsertRowsRequest* request,
                                   pb::ResultReply* reply) {
  return OnTable("InsertRows", *request, reply, [&]() -> int {
    if (!InsertRowsOk(*request)) return kErrBadRequest;
    std::vector<std::vector<Value>> rows;
    rows.reserve(request->rows_size());
    for (const auto& row : request->rows()) {
      std::vector<Value>& values = rows.emplace_back();
      values.reserve(row.values_size());
      for (const auto& value : row.values()) values.push_back(wire::FromWire(value));
    }
    return engine_->InsertRows(request->database(), request->table(),
                               wire::StringsFromWire(request->fields()), rows);
  });
}

grpc::Status ZelvanRpc::UpdateRow(grpc::ServerContext*, const pb::UpdateRowRequest* request,
                                  pb::ResultReply* reply) {
  return OnTable("UpdateRow", *request, reply, [&]() -> int {
    if (!FieldValuesOk(request->values())) return kErrBadRequest;
    return engine_->UpdateRow(request->database(), request->table(), request->row_id(),
                              wire::FromWire(request->values()));
  });
}

grpc::Status ZelvanRpc::InjectFault(grpc::ServerContext*, const pb::InjectFaultRequest* request,
                                    pb::ResultReply* reply) {
  return Answer("InjectFault", reply, [&]() -> int {
    if (!sessions_.Find(request->session())) return kErrNotConnected;
    const auto point = wire::FaultPointFromWire(request->point());
    if (!allowFaultInjection_ || !point) return kErrBadRequest;
    return engine_->InjectFault(*point);
  });
}

}  // namespace ff::server
