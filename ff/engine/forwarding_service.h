// A Service that passes every call on to another one: the base of wrappers
// that watch or disturb the calls (tests, tracing). `Before` runs ahead of
// each call and `After` once it has answered; both get the call's name as
// the Service spells it ("BeginUnit").
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ff/engine/service.h"

namespace ff {

class ForwardingService : public Service {
 public:
  explicit ForwardingService(std::shared_ptr<Service> inner) : inner_(std::move(inner)) {}

  int Handshake(const std::string& name) override {
    return Call("Handshake", [&] { return inner_->Handshake(name); });
  }
  int OpenDatabase(const std::string& alias, DatabaseId* id) override {
    return Call("OpenDatabase", [&] { return inner_->OpenDatabase(alias, id); });
  }
  int CloseDatabase(DatabaseId id) override {
    return Call("CloseDatabase", [&] { return inner_->CloseDatabase(id); });
  }
  int GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override {
    return Call("GetDictionary", [&] { return inner_->GetDictionary(db, table, stream); });
  }
  int CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override {
    return Call("CreateTable", [&] { return inner_->CreateTable(db, table, stream); });
  }
  int Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                  const std::vector<std::string>& fieldMap, TaskId* task) override {
    return Call("Restructure",
                [&] { return inner_->Restructure(db, table, stream, fieldMap, task); });
  }
  int GetTaskStatus(TaskId task, TaskStatus* status) override {
    return Call("GetTaskStatus", [&] { return inner_->GetTaskStatus(task, status); });
  }
  int ListTables(DatabaseId db, std::vector<std::string>* tables) override {
    return Call("ListTables", [&] { return inner_->ListTables(db, tables); });
  }
  int ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
               std::vector<Row>* rows) override {
    return Call("ReadRows", [&] { return inner_->ReadRows(db, table, afterRowId, limit, rows); });
  }
  int CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override {
    return Call("CountRows", [&] { return inner_->CountRows(db, table, count); });
  }
  int Locate(DatabaseId db, const std::string& table, const std::string& field, const Value& key,
             LocateOptions options, bool* found, Row* row) override {
    return Call("Locate",
                [&] { return inner_->Locate(db, table, field, key, options, found, row); });
  }
  int InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                std::int64_t* rowId) override {
    return Call("InsertRow", [&] { return inner_->InsertRow(db, table, values, rowId); });
  }
  int InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                 const std::vector<std::vector<Value>>& rows) override {
    return Call("InsertRows", [&] { return inner_->InsertRows(db, table, fields, rows); });
  }
  int UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                const std::vector<FieldValue>& values) override {
    return Call("UpdateRow", [&] { return inner_->UpdateRow(db, table, rowId, values); });
  }
  int BeginUnit(DatabaseId db) override {
    return Call("BeginUnit", [&] { return inner_->BeginUnit(db); });
  }
  int CommitUnit(DatabaseId db) override {
    return Call("CommitUnit", [&] { return inner_->CommitUnit(db); });
  }
  int RollbackUnit(DatabaseId db) override {
    return Call("RollbackUnit", [&] { return inner_->RollbackUnit(db); });
  }
  int HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override {
    return Call("HoldPress", [&] { return inner_->HoldPress(db, me, holder); });
  }
  int ReleasePress(DatabaseId db) override {
    return Call("ReleasePress", [&] { return inner_->ReleasePress(db); });
  }
  int CheckIntegrity(DatabaseId db, std::string* finding) override {
    return Call("CheckIntegrity", [&] { return inner_->CheckIntegrity(db, finding); });
  }
  int InjectFault(FaultPoint point) override {
    return Call("InjectFault", [&] { return inner_->InjectFault(point); });
  }
  int Snapshot(DatabaseId db, std::string* alias) override {
    return Call("Snapshot", [&] { return inner_->Snapshot(db, alias); });
  }
  int Backup(DatabaseId db, const std::string& release, std::string* file) override {
    return Call("Backup", [&] { return inner_->Backup(db, release, file); });
  }
  int PruneBackups(DatabaseId db) override {
    return Call("PruneBackups", [&] { return inner_->PruneBackups(db); });
  }
  int AppendHistory(DatabaseId db, const HistoryEntry& entry) override {
    return Call("AppendHistory", [&] { return inner_->AppendHistory(db, entry); });
  }
  int ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override {
    return Call("ReadHistory", [&] { return inner_->ReadHistory(db, entries); });
  }
  int PressStatus(DatabaseId db, bool* held, PressHolder* holder) override {
    return Call("PressStatus", [&] { return inner_->PressStatus(db, held, holder); });
  }

 protected:
  virtual void Before(const char* /*call*/) {}
  virtual void After(const char* /*call*/, int /*result*/) {}

 private:
  template <typename Forward>
  int Call(const char* call, Forward&& forward) {
    Before(call);
    const int result = forward();
    After(call, result);
    return result;
  }
  std::shared_ptr<Service> inner_;
};

}  // namespace ff
