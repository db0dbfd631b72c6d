// Client components: comms engine, session, database, table and field.
//
// Activation brings up what a component belongs to: opening a table
// activates its database, which activates its session, which activates its
// comms engine. Deactivating a component closes everything below it (comms
// engine -> sessions -> databases -> tables). A new server name or alias
// takes effect at the next activation. Every failure raises ff::Error,
// except the calls that say they return a Status or a result code.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ff/client/client_options.h"
#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "ff/dictionary/status.h"
#include "ff/engine/service.h"
#include "ff/routing/engine.h"

namespace ff {

enum class Protocol { SingleUser, TcpIp };

// The in-process engine configured by `configDir`/zelvan-server.ini: one per
// folder for the life of the process, shared by every single-user
// connection to it. Raises ff::Error(kErrConfig) when the file is unreadable.
std::shared_ptr<Service> LocalService(const std::string& configDir);
// The same engine's handle, for new sessions of it.
Engine LocalEngine(const std::string& configDir);

// What `alias` names in `configDir`/zelvan-server.ini, for messages:
// "file PATH (by INI)", "PostgreSQL URI (by INI)" with the password hidden,
// or why there is nothing ("not in INI", "cannot read INI").
std::string LocalAliasTarget(const std::string& configDir, const std::string& alias);

// One line naming what a connection with these settings reaches: the
// protocol, the server, the alias and (single-user) the file or URI the
// zelvan-server.ini in `configDir` maps it to. Over TCP/IP the server's own
// paths are not known to the client: server, endpoint and alias only.
std::string DescribeTarget(Protocol protocol, const std::string& serverName,
                           const std::string& alias, const std::string& configDir);

class Session;
class Database;
class Table;

class CommsEngine {
 public:
  // The server a new engine, the form and the data module name until the
  // configuration says otherwise.
  static constexpr const char* kDefaultServerName = "ACC@127.0.0.1";

  explicit CommsEngine(std::string engineName = {}, ClientOptions options = {});
  ~CommsEngine();
  CommsEngine(const CommsEngine&) = delete;
  CommsEngine& operator=(const CommsEngine&) = delete;

  const std::string& EngineName() const { return engineName_; }
  // "NAME@HOST" or "NAME@HOST:PORT".
  void SetServerName(const std::string& name) { serverName_ = name; }
  const std::string& ServerName() const { return serverName_; }
  void SetProtocol(Protocol protocol) { protocol_ = protocol; }
  Protocol GetProtocol() const { return protocol_; }
  // Take effect at the next activation, as a new server name does.
  void SetOptions(ClientOptions options) { options_ = std::move(options); }
  const ClientOptions& Options() const { return options_; }

  // Connects (transport by protocol, then the handshake) or disconnects.
  // The server session outlives a deactivation: the next activation with
  // the same server and protocol takes it up again, with its open unit of
  // work and press hold.
  void SetActive(bool active);
  // Deactivates and ends the server session too, rolling back its open
  // unit of work and ending its press hold.
  void Disconnect() noexcept;
  bool Active() const { return service_ != nullptr; }
  // Every activation from now on takes `session`, a session of an engine
  // in this process (a press that a server runs next to its data), in
  // place of a transport; the protocol and the server's address are not
  // used, the handshake still is.
  void ServeFrom(std::shared_ptr<Service> session) { served_ = std::move(session); }
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // The connected service; throws kErrNotConnected when inactive.
  Service& service();

 private:
  friend class Session;
  std::string engineName_, serverName_ = kDefaultServerName;
  Protocol protocol_ = Protocol::TcpIp;
  ClientOptions options_;
  std::shared_ptr<Service> service_;
  std::shared_ptr<Service> parked_;  // the session kept while inactive
  std::string parkedWhere_;          // the server it belongs to
  std::shared_ptr<Service> served_;  // see ServeFrom
  std::vector<Session*> sessions_;
};

class Session {
 public:
  Session(CommsEngine* engine, std::string sessionName);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  CommsEngine& Engine() const { return *engine_; }
  const std::string& SessionName() const { return sessionName_; }
  void SetActive(bool active);
  bool Active() const { return active_; }
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Status of a server task (activating the session first, which may
  // raise ff::Error); the query's own failure is returned.
  Status GetTaskStatus(TaskId task, bool* finished, TaskStatus* status);

 private:
  friend class CommsEngine;
  friend class Database;
  void Deactivate() noexcept;
  CommsEngine* engine_;
  std::string sessionName_;
  bool active_ = false;
  std::vector<Database*> databases_;
};

// How Database::HoldPress waits for a hold whose session is being ended.
struct PressWait {
  std::chrono::milliseconds limit{0};
  // Called once, as the wait begins, with a line naming the alias and the
  // holder that is being ended.
  std::function<void(const std::string& line)> note;
  // Called between tries (every few milliseconds): may let a window
  // repaint, or throw to end the wait.
  std::function<void()> pause;
};

class Database {
 public:
  Database(Session* session, std::string databaseName);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Session& GetSession() const { return *session_; }
  const std::string& DatabaseName() const { return databaseName_; }
  void SetAliasName(const std::string& alias) { aliasName_ = alias; }
  const std::string& AliasName() const { return aliasName_; }

  void SetActive(bool active);
  bool Active() const { return active_; }
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Schema calls; each activates the database when needed and returns the
  // engine's result code (ff::Result, 0 for success): a refusal raises no
  // exception. Only an activation that fails (server, alias) raises
  // ff::Error.
  int GetDictionary(const std::string& table, std::string* dictionaryStream);
  int CreateTable(const std::string& table, const DataDictionary& dictionary);
  int RestructureTable(const std::string& table, const DataDictionary& dictionary,
                       const std::vector<std::string>& fieldMap, TaskId* task);

  // A unit of work on the database, kept through deactivations of the
  // database and comms engine until committed or rolled back (see
  // Service::BeginUnit). Each raises ff::Error on failure.
  void StartTransaction();
  void Commit();
  // Appends `record` to the press history inside the unit of work, then
  // commits: one call where the transport has it. A record that fails
  // throws with `recording` as its context and leaves the unit open, as
  // the two called in turn would.
  void CommitRecorded(const HistoryEntry& record, const std::string& recording);
  void Rollback();

  // Holds the one press on the database for this comms engine's session;
  // a refusal names the holder. Released by ReleasePress or when the
  // session ends. A holder whose session is being ended lets go soon: it
  // is waited for as `wait` says, and refused at once without a wait.
  void HoldPress(const PressWait& wait = {});
  void ReleasePress();
  // The storage's integrity check; raises kErrDamaged naming the problem.
  void CheckIntegrity(IntegrityDepth depth = IntegrityDepth::Press);
  // Raises kErrDamaged for `finding`, as CheckIntegrity does (the press's
  // backup runs the check too).
  [[noreturn]] void RefuseDamaged(const std::string& finding) const;

  // Connected service and database id; activates when needed.
  Service& service();
  DatabaseId Id();

 private:
  friend class Session;
  friend class Table;
  std::string Context() const;  // names the database and its alias
  std::string AliasCause(int rc) const;  // why opening the alias failed
  void Deactivate() noexcept;
  Session* session_;
  std::string databaseName_, aliasName_;
  bool active_ = false;
  DatabaseId id_ = 0;
  std::vector<Table*> tables_;
};

class Field {
 public:
  const std::string& Name() const { return descriptor_.name; }
  FieldType Type() const { return descriptor_.type; }
  int Size() const { return descriptor_.units; }
  // The label given with a persistent field, else the field's name.
  const std::string& DisplayLabel() const { return displayLabel_; }

  bool IsNull() const;
  // Text form: String/Memo as stored, numbers in C locale, Boolean
  // "True"/"False", Date "dd.mm.yyyy"; empty for null.
  std::string AsString() const;
  std::int64_t AsInteger() const;   // null reads 0
  bool AsBoolean() const;           // null reads false
  double AsFloat() const;           // null reads 0
  void SetAsString(const std::string& text);
  void SetAsInteger(std::int64_t value);
  void SetAsBoolean(bool value);
  void SetAsFloat(double value);
  void Clear();

 private:
  friend class Table;
  Field(Table* table, FieldDescriptor descriptor, std::string displayLabel);
  std::string Context() const;  // names the table and the field
  const Value& Current() const;
  void Assign(std::optional<Value> value, const std::string& shown);
  Table* table_;
  FieldDescriptor descriptor_;
  std::string displayLabel_;
  int position_ = -1;  // position in the table's dictionary
};

class Table {
 public:
  Table(Database* database, std::string tableName = {});
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  Database& GetDatabase() const { return *database_; }
  // Only while closed (raises kErrInvalidState otherwise).
  void SetTableName(const std::string& name);
  const std::string& TableName() const { return tableName_; }

  // Persistent field definitions: once opened, the field list is exactly
  // these, in this order; opening fails when the table lacks one.
  void AddPersistentField(const std::string& name, FieldType type, int size = 0,
                          const std::string& displayLabel = {});
  bool HasPersistentFields() const { return !persistent_.empty(); }

  void SetActive(bool active);
  bool Active() const { return active_; }
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  Field& FieldAt(int i) { return *fields_.at(i); }
  Field* FindField(const std::string& name);   // exact name, or nullptr
  Field& FieldByName(const std::string& name);  // raises kErrNoSuchField

  // Navigation in row order.
  void First();
  void Next();
  bool Eof() const {
    ReadIfUnread();
    return eof_;
  }

  // Editing: Append starts an empty row, Edit the current one; Post writes
  // it (the engine checks it), Cancel drops it.
  void Append();
  void Edit();
  void Post();
  void Cancel();

  // Moves to the first row whose field matches; false (position kept) if none.
  bool Locate(const std::string& field, const Value& key, LocateOptions options);

 private:
  friend class Field;
  friend class Database;
  enum class State { Browse, Insert, Edit };
  struct PersistentDef {
    std::string name;
    FieldType type;
    int size;
    std::string label;
  };

  std::string Context() const;  // "Table \"NAME\"", for messages
  void CheckActive() const;
  void Activate();
  void Deactivate() noexcept;
  void BindFields(const DataDictionary& dictionary);
  void UnbindFields() noexcept;
  const Row* CurrentRow() const;
  const Value& CurrentValue(int position) const;
  void SetValue(int position, Value value);
  std::vector<Row> ReadBatch(std::int64_t afterRowId) const;
  // Refills the batch from the first row after `afterRowId`.
  void ReadFrom(std::int64_t afterRowId);
  // `rows` become the batch, its first row the current one.
  void SetBatch(std::vector<Row> rows) const;
  // Reads the first batch of a table opened without its rows.
  void ReadIfUnread() const;
  // Posts a pending row that has changes, drops one that has none.
  void CheckBrowseMode();

  Database* database_;
  std::string tableName_;
  std::vector<PersistentDef> persistent_;
  bool active_ = false;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<std::string> columns_;  // the table's own field names, in order
  // Cursor: a batch of rows in row order and the position in it; the
  // first batch is read when first used unless it came with the open.
  mutable std::vector<Row> batch_;
  mutable std::size_t pos_ = 0;
  mutable bool eof_ = true;
  mutable bool unread_ = false;
  // Pending row of Append/Edit and which of its values were set.
  State state_ = State::Browse;
  Row edit_;
  std::vector<bool> touched_;
};

}  // namespace ff
