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

// Each override that returns a Status hands Call its name and a lambda around the wrapped method.
// Arguments and output pointers pass through untouched, so the wrapped service fills the caller's
// variables directly. A subclass can watch through the two hooks, or override one method and call
// the base's version to let the call go on.
class ForwardingService : public Service {
 public:
  // `inner` must not be null: the methods use it unchecked. The wrapper shares its ownership, so
  // the wrapped service lives at least as long as the wrapper.
  explicit ForwardingService(std::shared_ptr<Service> inner) : inner_(std::move(inner)) {}

  // Passed straight on without the hooks, as there is no Status to give After.
  bool ReadsRowsWithOpen() const override { return inner_->ReadsRowsWithOpen(); }
  Status Handshake(const std::string& name) override {
    // Capturing by reference is enough here and below: Call runs the lambda before it returns,
    // while the arguments are still alive.
    return Call("Handshake", [&] { return inner_->Handshake(name); });
  }
  Status OpenDatabase(const std::string& alias, DatabaseId* id) override {
    return Call("OpenDatabase", [&] { return inner_->OpenDatabase(alias, id); });
  }
  Status CloseDatabase(DatabaseId id) override {
    return Call("CloseDatabase", [&] { return inner_->CloseDatabase(id); });
  }
  Status GetDictionary(DatabaseId db, const std::string& table, std::string* stream) override {
    return Call("GetDictionary", [&] { return inner_->GetDictionary(db, table, stream); });
  }
  Status CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override {
    return Call("CreateTable", [&] { return inner_->CreateTable(db, table, stream); });
  }
  Status Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                     const std::vector<std::string>& fieldMap, TaskId* task) override {
    // After marks the answer to the request, not the end of the task, which may still be running;
    // GetTaskStatus asks about it.
    return Call("Restructure",
                [&] { return inner_->Restructure(db, table, stream, fieldMap, task); });
  }
  Status GetTaskStatus(TaskId task, TaskStatus* status) override {
    return Call("GetTaskStatus", [&] { return inner_->GetTaskStatus(task, status); });
  }
  Status ListTables(DatabaseId db, std::vector<std::string>* tables) override {
    return Call("ListTables", [&] { return inner_->ListTables(db, tables); });
  }
  Status ReadRows(DatabaseId db, const std::string& table, std::int64_t afterRowId, int limit,
                  std::vector<Row>* rows) override {
    return Call("ReadRows", [&] { return inner_->ReadRows(db, table, afterRowId, limit, rows); });
  }
  Status CountRows(DatabaseId db, const std::string& table, std::int64_t* count) override {
    return Call("CountRows", [&] { return inner_->CountRows(db, table, count); });
  }
  Status Locate(DatabaseId db, const std::string& table, const std::string& field, const Value& key,
                LocateOptions options, bool* found, Row* row) override {
    return Call("Locate",
                [&] { return inner_->Locate(db, table, field, key, options, found, row); });
  }
  Status InsertRow(DatabaseId db, const std::string& table, const std::vector<FieldValue>& values,
                   std::int64_t* rowId) override {
    return Call("InsertRow", [&] { return inner_->InsertRow(db, table, values, rowId); });
  }
  Status InsertRows(DatabaseId db, const std::string& table, const std::vector<std::string>& fields,
                    const std::vector<std::vector<Value>>& rows) override {
    return Call("InsertRows", [&] { return inner_->InsertRows(db, table, fields, rows); });
  }
  Status UpdateRow(DatabaseId db, const std::string& table, std::int64_t rowId,
                   const std::vector<FieldValue>& values) override {
    return Call("UpdateRow", [&] { return inner_->UpdateRow(db, table, rowId, values); });
  }
  Status BeginUnit(DatabaseId db) override {
    // The wrapper keeps no record of units or press holds; they belong to the wrapped session, so
    // two wrappers around one session share them.
    return Call("BeginUnit", [&] { return inner_->BeginUnit(db); });
  }
  Status CommitUnit(DatabaseId db) override {
    return Call("CommitUnit", [&] { return inner_->CommitUnit(db); });
  }
  Status RollbackUnit(DatabaseId db) override {
    return Call("RollbackUnit", [&] { return inner_->RollbackUnit(db); });
  }
  Status HoldPress(DatabaseId db, const PressHolder& me, PressHolder* holder) override {
    return Call("HoldPress", [&] { return inner_->HoldPress(db, me, holder); });
  }
  // Returns nothing, so it too bypasses Before and After; a subclass that must see it overrides
  // it.
  void BeginEnding() override { inner_->BeginEnding(); }
  Status ReleasePress(DatabaseId db) override {
    return Call("ReleasePress", [&] { return inner_->ReleasePress(db); });
  }
  Status CheckIntegrity(DatabaseId db, IntegrityDepth depth, std::string* finding) override {
    return Call("CheckIntegrity", [&] { return inner_->CheckIntegrity(db, depth, finding); });
  }
  Status Snapshot(DatabaseId db, std::string* alias) override {
    return Call("Snapshot", [&] { return inner_->Snapshot(db, alias); });
  }
  Status Backup(DatabaseId db, const std::string& release, std::string* file) override {
    return Call("Backup", [&] { return inner_->Backup(db, release, file); });
  }
  Status PruneBackups(DatabaseId db) override {
    return Call("PruneBackups", [&] { return inner_->PruneBackups(db); });
  }
  Status AppendHistory(DatabaseId db, const HistoryEntry& entry) override {
    return Call("AppendHistory", [&] { return inner_->AppendHistory(db, entry); });
  }
  Status ReadHistory(DatabaseId db, std::vector<HistoryEntry>* entries) override {
    return Call("ReadHistory", [&] { return inner_->ReadHistory(db, entries); });
  }
  Status PressStatus(DatabaseId db, bool* held, PressHolder* holder) override {
    return Call("PressStatus", [&] { return inner_->PressStatus(db, held, holder); });
  }

 protected:
  // Returns nothing, so it cannot refuse the call; a wrapper that must refuse overrides the method
  // itself. The name is a string literal and may be kept as a pointer.
  virtual void Before(const char* /*call*/) {}
  // Sees the result as const and gets no arguments or output values, so it can record an answer
  // but not replace it.
  virtual void After(const char* /*call*/, const Status& /*result*/) {}
  // Reaches the wrapped service without running the hooks, for a subclass's own calls.
  Service& inner() const { return *inner_; }

 private:
  // A template, so each lambda is called directly, with no std::function made for every call.
  template <typename Forward>
  Status Call(const char* call, Forward&& forward) {
    // No lock is taken here: when several threads use the wrapper at once, the hooks run at once
    // too and must guard their own state.
    Before(call);
    // If the wrapped call throws, After does not run and the exception goes on to the caller; a
    // failure returned as a Status does reach After.
    Status result = forward();
    After(call, result);
    return result;
  }
  std::shared_ptr<Service> inner_;
};

}  // namespace ff
