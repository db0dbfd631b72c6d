/*
 * Reads the INI file into a local ServerConfig that starts from the defaults, and moves it to
 * *config only after the checks pass, so a failure changes nothing there. A missing or blank key
 * keeps its default.
 */
#include "ff/engine/server_config.h"

#include <charconv>
#include <filesystem>

#include "ff/util/ini_file.h"
#include "ff/util/text.h"

namespace ff {

bool LoadServerConfig(const std::string& path, ServerConfig* config, std::string* error) {
  const IniFile ini(path);
  if (!ini.ok()) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  ServerConfig loaded;
  if (std::string name = Trimmed(ini.ReadString("Server", "Name", "")); !name.empty())
    loaded.name = name;
  if (std::string listen = Trimmed(ini.ReadString("Server", "Listen", "")); !listen.empty())
    loaded.listen = listen;
  if (const std::string port = Trimmed(ini.ReadString("Server", "Port", "")); !port.empty()) {
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so the test of end refuses "80a".
    // 0 and 65535 pass, 65536 does not.
    if (ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
      if (error) *error = path + ": [Server] Port is not a port number: " + port;
      return false;
    }
    loaded.port = value;
  }
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::absolute(std::filesystem::path(path), ec).parent_path();
  // A relative folder counts from the configuration file, not the working directory: with the file
  // in /etc/ff, "../bak" becomes /etc/bak. An absolute one replaces the folder when joined.
  if (const std::string dir = Trimmed(ini.ReadString("Server", "BackupDir", "")); !dir.empty())
    loaded.backupDir = (folder / dir).lexically_normal().string();
  if (const std::string keep = Trimmed(ini.ReadString("Server", "KeepBackups", ""));
      !keep.empty()) {
    int value = 0;
    const auto [end, bad] = std::from_chars(keep.data(), keep.data() + keep.size(), value);
    if (bad != std::errc() || end != keep.data() + keep.size() || value < 1) {
      if (error) *error = path + ": [Server] KeepBackups is not a count of at least 1: " + keep;
      return false;
    }
    loaded.keepBackups = value;
  }
  for (const auto& [alias, value] : ini.Section("Aliases")) {
    const std::string file = Trimmed(value);
    // Joined to the folder, an empty value would map the alias to the folder itself.
    if (file.empty()) continue;
    // The first line of an alias counts, as for any INI key.
    loaded.aliases.emplace(alias, (folder / file).lexically_normal().string());
  }
  *config = std::move(loaded);
  return true;
}

}  // namespace ff
