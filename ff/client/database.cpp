#include "ff/client/components.h"

namespace ff {

Database::Database(Session* session, std::string databaseName)
    : session_(session), databaseName_(std::move(databaseName)) {
  session_->databases_.push_back(this);
}

Database::~Database() {
  Deactivate();
  for (Table* table : tables_) table->database_ = nullptr;
  if (session_) std::erase(session_->databases_, this);
}

std::string Database::Context() const {
  return "Database \"" + databaseName_ + "\" (alias \"" + aliasName_ + "\")";
}

void Database::SetActive(bool active) {
  if (active == active_) return;
  if (!active) return Deactivate();
  if (!session_->Active()) session_->SetActive(true);
  DatabaseId id = 0;
  const int rc = session_->Engine().service().OpenDatabase(aliasName_, &id);
  if (rc != kOk) throw Error(rc, Context() + " cannot be opened: " + ResultText(rc));
  id_ = id;
  active_ = true;
}

void Database::Deactivate() noexcept {
  if (!active_) return;
  for (Table* table : tables_) table->Deactivate();
  try {
    // Closing cannot be refused in any way that matters to the client: the
    // connection may already be gone.
    session_->Engine().service().CloseDatabase(id_);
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

int Database::GetDictionary(const std::string& table, std::string* dictionaryStream) {
  Service& server = service();  // activates first, so id_ is set
  return server.GetDictionary(id_, table, dictionaryStream);
}

int Database::CreateTable(const std::string& table, const DataDictionary& dictionary) {
  Service& server = service();
  return server.CreateTable(id_, table, dictionary.Encode());
}

int Database::RestructureTable(const std::string& table, const DataDictionary& dictionary,
                               const std::vector<std::string>& fieldMap, TaskId* task) {
  Service& server = service();
  return server.Restructure(id_, table, dictionary.Encode(), fieldMap, task);
}

}  // namespace ff
