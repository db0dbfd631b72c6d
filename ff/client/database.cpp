/*
 * Ties one alias of a server to the tables that use it and turns failed calls into errors that
 * name the alias. The database is opened on demand: service() and Id() both go through SetActive,
 * which first activates the session and then stores the id the server hands out. Most calls
 * therefore fetch service() before they read id_. Session, database and tables hold plain pointers
 * to one another, and the destructors unhook them.
 */
#include "ff/client/components.h"

#include <chrono>
#include <thread>

#include "ff/engine/lock_file.h"

namespace ff {

Database::Database(Session* session, std::string databaseName)
    : session_(session), databaseName_(std::move(databaseName)) {
  session_->databases_.push_back(this);
}

Database::~Database() {
  Deactivate();
  // Tables may outlive the database. With the pointer nulled, ~Table skips the erase from a list
  // that no longer exists.
  for (Table* table : tables_) table->database_ = nullptr;
  if (session_) std::erase(session_->databases_, this);
}

std::string Database::Context() const {
  return "Database \"" + databaseName_ + "\" (alias \"" + aliasName_ + "\")";
}

// Setting the state it already has does nothing, which lets service() and Id() call this each
// time. id_ and active_ are set only after a successful open, so a failed one leaves the database
// inactive and the next call tries again.
void Database::SetActive(bool active) {
  if (active == active_) return;
  if (!active) return Deactivate();
  // The session has to be active before its engine is asked for a service.
  if (!session_->Active()) session_->SetActive(true);
  DatabaseId id = 0;
  const Status opened = session_->Engine().service().OpenDatabase(aliasName_, &id);
  if (opened == kErrDamaged)  // a file too damaged to open: the same words as the check's
    throw Error(opened.code(), "the database of alias \"" + aliasName_ +
                                   "\" fails its integrity check: " + opened.message());
  if (!opened.ok()) {
    // The result code picks the sentence; for storage failures the detail from the status follows
    // in brackets.
    std::string cause = AliasCause(opened.code());
    // The storage's own words: the file and the system's reason.
    if (IsStorageFailure(opened.code()) && !opened.message().empty())
      cause += " (" + opened.message() + ")";
    throw Error(opened.code(), cause);
  }
  id_ = id;
  active_ = true;
}

std::string Database::AliasCause(int rc) const {
  const std::string alias = "alias \"" + aliasName_ + "\"";
  const CommsEngine& engine = session_->Engine();
  // In single-user mode the text also names the configuration file, since that is where the alias
  // is looked up.
  const std::string server =
      engine.GetProtocol() == Protocol::SingleUser
          ? engine.ServerName() + " (single-user, " + engine.Options().ConfigDir() + "zelvan-server.ini)"
          : engine.ServerName();
  switch (rc) {
    case kErrNoSuchAlias: return alias + " is not served by " + server;
    case kErrCannotOpen: return alias + " of " + server + ": the database file is missing or not a Zelvan database";
    case kErrInUse: return alias + " of " + server + ": the database file is served by a running zelvan-server; connect through it";
    case kErrAccessDenied: return alias + " of " + server + ": access denied: the server's [Access] list does not name this client's certificate";
    default: return alias + " of " + server + ": " + ResultText(rc);
  }
}

void Database::StartTransaction() {
  Service& server = service();
  Check(server.BeginUnit(id_), "Starting a unit of work on alias \"" + aliasName_ + "\"");
}

void Database::Commit() {
  Service& server = service();
  Check(server.CommitUnit(id_), "Committing the unit of work on alias \"" + aliasName_ + "\"");
}

void Database::CommitRecorded(const HistoryEntry& record, const std::string& recording) {
  Service& server = service();
  // Tells the two failures apart: if the record was not written, the error carries the caller's
  // text in recording, otherwise it speaks of the commit.
  bool recorded = false;
  const Status committed = server.CommitRecorded(id_, record, &recorded);
  if (!recorded) Check(committed, recording);
  Check(committed, "Committing the unit of work on alias \"" + aliasName_ + "\"");
}

void Database::Rollback() {
  Service& server = service();
  Check(server.RollbackUnit(id_),
        "Rolling back the unit of work on alias \"" + aliasName_ + "\"");
}

void Database::HoldPress(const PressWait& wait) {
  Service& server = service();
  const PressHolder me = ThisProcess();
  // The deadline is fixed before the first try, so the time that try takes counts against the
  // limit.
  const auto deadline = std::chrono::steady_clock::now() + wait.limit;
  // Rounded up for the message: a limit of 1500 ms reads "2 s", and 200 ms reads "1 s" rather than
  // "0 s".
  const std::string seconds =
      std::to_string(std::chrono::ceil<std::chrono::seconds>(wait.limit).count()) + " s";
  PressHolder holder;
  Status held = server.HoldPress(id_, me, &holder);
  // Waiting is worthwhile only for a holder that is on its way out. A holder that is not ending,
  // or a limit of zero, goes straight to the refusal below. The note is given once, before the
  // loop.
  if (held == kErrPressHeld && holder.ending && wait.limit.count() > 0) {
    if (wait.note)
      wait.note("the press on " + aliasName_ + " is held by a session that is being ended (" +
                DescribeHolder(holder) + "); waiting up to " + seconds + " for it to go");
    // Each try refreshes holder, so the loop also stops when the press has passed to a session
    // that is not ending. The clock is checked before the pause, so the last try may come slightly
    // after the deadline.
    while (held == kErrPressHeld && holder.ending &&
           std::chrono::steady_clock::now() < deadline) {
      if (wait.pause) wait.pause();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      held = server.HoldPress(id_, me, &holder);
    }
  }
  if (held == kErrPressHeld) {
    std::string cause = "another press holds " + aliasName_ + " since " + HolderSince(holder) +
                        " (" + DescribeHolder(holder) + ")";
    if (holder.ending)
      cause += "; its session is being ended" +
               (wait.limit.count() > 0 ? ", but it still held the press after " + seconds
                                       : std::string());
    throw Error(held.code(), cause);
  }
  Check(held, "Holding the press on alias \"" + aliasName_ + "\"");
}

void Database::ReleasePress() {
  Service& server = service();
  Check(server.ReleasePress(id_), "Releasing the press on alias \"" + aliasName_ + "\"");
}

void Database::CheckIntegrity(IntegrityDepth depth) {
  Service& server = service();
  std::string finding;
  const Status checked = server.CheckIntegrity(id_, depth, &finding);
  // Damage is reported with the finding the check filled in; other failures go by their status.
  if (checked == kErrDamaged) RefuseDamaged(finding);
  Check(checked, "Checking the integrity of alias \"" + aliasName_ + "\"");
}

void Database::RefuseDamaged(const std::string& finding) const {
  throw Error(kErrDamaged,
              "the database of alias \"" + aliasName_ + "\" fails its integrity check: " + finding);
}

// Runs from the destructor and is noexcept, so whatever closing throws is swallowed. The tables
// are closed first and drop their rows and pending edits without posting them. id_ is cleared even
// if the server could not be told.
void Database::Deactivate() noexcept {
  if (!active_) return;
  for (Table* table : tables_) table->Deactivate();
  try {
    // Closing cannot be refused in any way that matters to the client: the
    // connection may already be gone.
    (void)session_->Engine().service().CloseDatabase(id_);
  } catch (...) {
  }
  active_ = false;
  id_ = 0;
}

Service& Database::service() {
  SetActive(true);
  return session_->Engine().service();
}

DatabaseId Database::Id() {
  SetActive(true);
  return id_;
}

// A refusal by the server comes back as its code, but a failure to activate still throws.
// CreateTable and RestructureTable behave the same way.
int Database::GetDictionary(const std::string& table, std::string* dictionaryStream) {
  Service& server = service();  // activates first, so id_ is set
  return server.GetDictionary(id_, table, dictionaryStream).code();
}

int Database::CreateTable(const std::string& table, const DataDictionary& dictionary) {
  Service& server = service();
  return server.CreateTable(id_, table, dictionary.Encode()).code();
}

int Database::RestructureTable(const std::string& table, const DataDictionary& dictionary,
                               const std::vector<std::string>& fieldMap, TaskId* task) {
  Service& server = service();
  return server.Restructure(id_, table, dictionary.Encode(), fieldMap, task).code();
}

}  // namespace ff
