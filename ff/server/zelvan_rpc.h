// The gRPC face of zelvan-server: checks every request, passes it to the
// engine and carries the engine's result code back unchanged.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ff/routing/engine.h"
#include "ff/server/server_config.h"
#include "ff/engine/service.h"
#include "ff/proto/zelvan.grpc.pb.h"
#include "ff/server/client_inflight.h"
#include "ff/server/fault_hooks.h"
#include "ff/server/press_runner.h"
#include "ff/server/session_registry.h"

namespace ff::server {

namespace pb = ::zelvan::wire;

class PressSession;

class ZelvanRpc final : public pb::Zelvan::Service {
 public:
  // `config` gives the budgets (MaxInflightMB, MaxSessions) and [Access].
  // `faults` (test build only, else nullptr) lets clients arm faults.
  // `pressRunner` runs the press next to the data; empty: the Press call is
  // not implemented, as on an older server. `session` is one of `engine`'s,
  // the handlers' own (task status, handshakes).
  ZelvanRpc(ff::Engine engine, std::shared_ptr<ff::Service> session, const ServerConfig& config,
            std::shared_ptr<FaultHooks> faults, PressRunner pressRunner = {});

  // Stops the server's sessions: no new session, unit of work or backup is
  // taken and a backup being written ends, open units get up to `grace` to
  // be committed, then every connection stream ends (their sessions close,
  // rolling back what is still open).
  void EndSessions(std::chrono::milliseconds grace);
  // Waits until no call is being answered, or `limit` has passed.
  void AwaitCalls(std::chrono::milliseconds limit);
  // Waits until every task started through this service has finished.
  void AwaitTasks();

  grpc::Status Connect(grpc::ServerContext* context, const pb::ConnectRequest* request,
                       grpc::ServerWriter<pb::ConnectEvent>* writer) override;
  grpc::Status OpenDatabase(grpc::ServerContext* context, const pb::OpenDatabaseRequest* request,
                            pb::OpenDatabaseReply* reply) override;
  grpc::Status CloseDatabase(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                             pb::ResultReply* reply) override;
  grpc::Status GetDictionary(grpc::ServerContext* context, const pb::TableRequest* request,
                             pb::DictionaryReply* reply) override;
  grpc::Status CreateTable(grpc::ServerContext* context, const pb::CreateTableRequest* request,
                           pb::ResultReply* reply) override;
  grpc::Status Restructure(grpc::ServerContext* context, const pb::RestructureRequest* request,
                           pb::RestructureReply* reply) override;
  grpc::Status GetTaskStatus(grpc::ServerContext* context, const pb::TaskStatusRequest* request,
                             pb::TaskStatusReply* reply) override;
  grpc::Status ListTables(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                          pb::ListTablesReply* reply) override;
  grpc::Status ReadRows(grpc::ServerContext* context, const pb::ReadRowsRequest* request,
                        pb::RowsReply* reply) override;
  grpc::Status CountRows(grpc::ServerContext* context, const pb::TableRequest* request,
                         pb::CountReply* reply) override;
  grpc::Status Locate(grpc::ServerContext* context, const pb::LocateRequest* request,
                      pb::LocateReply* reply) override;
  grpc::Status InsertRow(grpc::ServerContext* context, const pb::InsertRowRequest* request,
                         pb::InsertRowReply* reply) override;
  grpc::Status InsertRows(grpc::ServerContext* context, const pb::InsertRowsRequest* request,
                          pb::ResultReply* reply) override;
  grpc::Status UpdateRow(grpc::ServerContext* context, const pb::UpdateRowRequest* request,
                         pb::ResultReply* reply) override;
  grpc::Status InjectFault(grpc::ServerContext* context, const pb::InjectFaultRequest* request,
                           pb::ResultReply* reply) override;
  grpc::Status Ping(grpc::ServerContext* context, const pb::SessionRequest* request,
                    pb::ResultReply* reply) override;
  grpc::Status BeginUnit(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                         pb::ResultReply* reply) override;
  grpc::Status CommitUnit(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                          pb::ResultReply* reply) override;
  grpc::Status RollbackUnit(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                            pb::ResultReply* reply) override;
  grpc::Status HoldPress(grpc::ServerContext* context, const pb::HoldPressRequest* request,
                         pb::HoldPressReply* reply) override;
  grpc::Status ReleasePress(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                            pb::ResultReply* reply) override;
  grpc::Status CheckIntegrity(grpc::ServerContext* context, const pb::IntegrityRequest* request,
                              pb::IntegrityReply* reply) override;
  grpc::Status Snapshot(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                        pb::SnapshotReply* reply) override;
  grpc::Status Backup(grpc::ServerContext* context, const pb::BackupRequest* request,
                      pb::BackupReply* reply) override;
  grpc::Status PruneBackups(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                            pb::ResultReply* reply) override;
  grpc::Status AppendHistory(grpc::ServerContext* context, const pb::AppendHistoryRequest* request,
                             pb::ResultReply* reply) override;
  grpc::Status ReadHistory(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                           pb::HistoryReply* reply) override;
  grpc::Status PressStatus(grpc::ServerContext* context, const pb::DatabaseRequest* request,
                           pb::PressStatusReply* reply) override;
  grpc::Status OpenTable(grpc::ServerContext* context, const pb::OpenTableRequest* request,
                         pb::OpenTableReply* reply) override;
  grpc::Status PostRow(grpc::ServerContext* context, const pb::PostRowRequest* request,
                       pb::PostRowReply* reply) override;
  grpc::Status CommitRecorded(grpc::ServerContext* context,
                              const pb::CommitRecordedRequest* request,
                              pb::CommitRecordedReply* reply) override;
  // The press next to the data (server_press.cpp).
  grpc::Status Press(grpc::ServerContext* context,
                     grpc::ServerReaderWriter<pb::PressEvent, pb::PressRequest>* stream) override;

 private:
  friend class PressSession;
  // What a session's calls and its press share: a unit is begun only while
  // the server is not stopping and is counted until it ends; a backup is
  // logged.
  Status BeginUnitOf(SessionId session, ff::Service& service, DatabaseId db);
  Status EndUnitOf(SessionId session, ff::Service& service, DatabaseId db,
                   Status (ff::Service::*end)(DatabaseId));
  Status BackupOf(ff::Service& service, DatabaseId db, const std::string& release,
                  std::string* file);
  // kOk when the server is not stopping, a press request's session is
  // live, its names are names and [Access] lets it open the alias.
  Status CheckPress(const grpc::ServerContext& context, const pb::PressRequest& request);
  // Runs `serve`, which returns a Status, and answers with its code (the
  // protocol carries no message).
  // Outputs are kept only on success; nothing thrown gets past this point.
  // A request that would take the decoded requests being answered over the
  // budget is refused with kErrBusy instead.
  template <class Request, class Reply, class Serve>
  grpc::Status Answer(const char* call, const Request& request, Reply* reply, Serve&& serve);
  // kOk, or kErrAccessDenied (logged) when [Access] does not let the
  // caller's certificate name open `alias` of the session.
  Status CheckAccess(const grpc::ServerContext& context, SessionId session,
                     const std::string& alias) const;
  // kOk when the session is live and opened `db`.
  Status CheckDatabase(SessionId session, DatabaseId db) const;
  // A new session of the engine for a connection, wrapped in the fault
  // injector when faults may be injected.
  std::shared_ptr<ff::Service> NewEngineSession() const;
  // Answers with serve(engine session)'s result once the request's session
  // and database pass CheckDatabase (and, for OnTable, its table is a name).
  template <class Request, class Reply, class Serve>
  grpc::Status OnDatabase(const char* call, const Request& request, Reply* reply, Serve&& serve);
  template <class Request, class Reply, class Serve>
  grpc::Status OnTable(const char* call, const Request& request, Reply* reply, Serve&& serve);
  grpc::Status EndUnit(const char* call, const pb::DatabaseRequest& request,
                       pb::ResultReply* reply, Status (ff::Service::*end)(DatabaseId));
  // Logs a task's end the first time a status query finds it finished.
  void NoteTaskStatus(TaskId task, const TaskStatus& status);
  // The status a task's start carries: once it finished or moved, within
  // the wait of one status query.
  void FirstTaskStatus(TaskId task, pb::TaskStatusReply* reply);

  const ff::Engine handle_;  // new sessions, backups stopped
  std::shared_ptr<ff::Service> engine_;
  // Test build with --allow-fault-injection: the faults every session's
  // wrapper shares (InjectFault arms them).
  std::shared_ptr<FaultHooks> faults_;
  const PressRunner pressRunner_;
  std::shared_ptr<ff::Service> front_;  // faults_, else engine_: handshakes, task status
  const ServerConfig config_;
  std::atomic<int> callsInFlight_{0};
  std::atomic<std::int64_t> bytesInFlight_{0};
  ClientInflight clientBytes_;  // the same, per client
  SessionRegistry sessions_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // no new sessions or units
  bool ending_ = false;    // connection streams end
  std::map<TaskId, std::string> runningTasks_;  // task -> what it does, for the log
};

}  // namespace ff::server
