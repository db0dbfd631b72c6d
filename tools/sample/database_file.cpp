/*
 * Opens one database through a private engine and waits for engine tasks. The constructor maps a
 * fixed alias to the path, shakes hands, then opens that alias, with Check guarding both calls.
 */
#include "tools/sample/database_file.h"

#include <filesystem>

#include "ff/dictionary/result.h"
#include "ff/engine/engine_config.h"
#include "ff/routing/engine.h"
#include "ff/routing/locations.h"

namespace zelvan::sample {
namespace {

constexpr const char* kAlias = "file";

}  // namespace

DatabaseFile::DatabaseFile(const std::string& path) {
  ff::EngineConfig config;
  // A PostgreSQL URI stays as it is.
  config.aliases[kAlias] = ff::AbsoluteLocation(path);
  service_ = ff::CreateEngine(config);
  ff::Check(service_->Handshake(config.name), "connecting to the engine");
  ff::Check(service_->OpenDatabase(kAlias, &id_), "opening " + path);
}

DatabaseFile::~DatabaseFile() {
  if (id_) (void)service_->CloseDatabase(id_);  // nothing to do about a refusal here
}

ff::Status WaitForTask(ff::Service& service, ff::TaskId task) {
  ff::TaskStatus status;
  do {
    // A failed query ends the wait at once, even if the task still runs; the task's own result is
    // judged only after finished is set.
    if (const ff::Status asked = service.GetTaskStatus(task, &status); !asked.ok())
      return ff::InContext(asked, "asking for the task's status");
  } while (!status.finished);
  const ff::Status result = ff::Status::FromCode(status.result);
  return result.ok() ? result : ff::InContext(result, "restructuring");
}

}  // namespace zelvan::sample
