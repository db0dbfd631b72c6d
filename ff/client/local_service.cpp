// The single-user transport: engines running inside this process, one per
// configuration folder.
#include <filesystem>
#include <map>
#include <mutex>

#include "ff/client/components.h"
#include "ff/routing/engine.h"
#include "ff/routing/locations.h"
#include "ff/server/server_config.h"

namespace ff {
namespace {

// The mutex guards the map. LocalService and LocalEngine take it before they call LocalOf, which
// does not lock by itself.
struct LocalState {
  std::mutex mutex;
  struct Local {
    Engine engine;
    std::shared_ptr<Service> first;  // the session LocalService gives
  };
  std::map<std::string, Local> engines;
};

LocalState& State() {
  static LocalState state;
  return state;
}

// One spelling per folder, so that "dir", "dir/" and "./dir" share an engine.
std::string FolderKey(const std::string& dir) {
  std::error_code ec;
  // The error_code overloads report trouble without throwing. If no absolute path can be made, the
  // folder is used as given; if links cannot be resolved, the path is tidied by its text alone.
  const auto absolute = std::filesystem::absolute(dir.empty() ? "." : dir, ec);
  if (ec) return dir;
  auto canonical = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) canonical = absolute.lexically_normal();
  // Trailing slashes go, but the root folder keeps its only one.
  std::string key = canonical.string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

// The result ends in a slash, so a file name can be appended directly. If the link cannot be read,
// the current folder stands in.
std::string ProgramDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return exe.parent_path().string() + "/";
}

namespace {

// The folder's engine, started at its first use.
LocalState::Local& LocalOf(const std::string& configDir) {
  const std::string key = FolderKey(configDir);
  LocalState& state = State();
  // The configuration is loaded only when the folder has no entry yet, so later edits to the file
  // do not reach an engine already held here.
  if (auto it = state.engines.find(key); it != state.engines.end()) return it->second;

  const std::string path = key + "/zelvan-server.ini";
  // A failed load throws before anything is stored, so the next call reads the file again.
  ServerConfig config;
  if (const Status loaded = LoadServerConfig(path, &config); !loaded.ok())
    throw Error(kErrConfig, "Cannot use the server configuration: " + loaded.message());
  Engine engine(config);
  auto first = engine.NewSession();
  // References into a std::map survive later insertions, so the one returned stays good when other
  // folders are added.
  return state.engines.emplace(key, LocalState::Local{engine, std::move(first)}).first->second;
}

}  // namespace

std::shared_ptr<Service> LocalService(const std::string& configDir) {
  std::lock_guard lock(State().mutex);
  return LocalOf(configDir).first;
}

Engine LocalEngine(const std::string& configDir) {
  std::lock_guard lock(State().mutex);
  return LocalOf(configDir).engine;
}

// Describes where an alias leads, for display. It reads the file afresh and leaves the engine map
// alone, so it needs no lock, and problems come back as text instead of being thrown.
std::string LocalAliasTarget(const std::string& configDir, const std::string& alias) {
  const std::string path = FolderKey(configDir) + "/zelvan-server.ini";
  ServerConfig config;
  if (const Status loaded = LoadServerConfig(path, &config); !loaded.ok())
    return loaded.message().empty() ? "cannot read " + path : loaded.message();
  const std::string* value = FindAliasValue(config.aliases, alias);
  if (!value) return "not in " + path;
  return (IsStorageUri(*value) ? "PostgreSQL " + UriWithoutPassword(*value) : "file " + *value) +
         " (by " + path + ")";
}

}  // namespace ff
