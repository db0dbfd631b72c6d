/*
 * Builds the shared engine state and hands it to sessions, and sends creation and removal of a
 * database to PostgreSQL or file storage by the form of its location.
 */
#include "ff/routing/engine.h"

#include "ff/pg/pg_session.h"
#include "ff/routing/locations.h"
#include "ff/routing/routed_session.h"

namespace ff {

Engine::Engine(const EngineConfig& config, EngineOptions options)
    : state_(std::make_shared<EngineState>(config, std::move(options))) {
  // Without `serves`, the configuration's aliases are not loaded here.
  if (state_->host.options().serves) state_->ReplaceAliases(config.aliases);
}

std::shared_ptr<Service> Engine::NewSession() const {
  // The session shares ownership of the state, so CreateEngine can let its temporary Engine go.
  return std::make_shared<RoutedSession>(state_);
}

void Engine::ReplaceAliases(std::map<std::string, std::string> aliases) const {
  state_->ReplaceAliases(std::move(aliases));
}

void Engine::StopBackups() const { state_->files.StopBackups(); }

std::shared_ptr<Service> CreateEngine(const EngineConfig& config, EngineOptions options) {
  return Engine(config, std::move(options)).NewSession();
}

Status CreateDatabaseFile(const std::string& location) {
  return IsStorageUri(location) ? pg::CreateDatabase(location) : FileStorage::Create(location);
}

Status RemoveDatabase(const std::string& location) {
  return IsStorageUri(location) ? pg::DropDatabase(location) : FileStorage::Remove(location);
}

}  // namespace ff
