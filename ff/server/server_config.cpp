#include "ff/server/server_config.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <tuple>

#include "ff/dictionary/result.h"
#include "ff/engine/store.h"
#include "ff/util/ini_file.h"
#include "ff/util/text.h"

namespace ff {
namespace {

struct KnownSection {
  const char* name;
  std::vector<const char*> keys;  // empty: any key (aliases)
};

const std::vector<KnownSection>& KnownSections() {
  static const std::vector<KnownSection> sections = {
      {"Server",
       {"Name", "Listen", "Port", "BackupDir", "KeepBackups", "Certificate", "PrivateKey",
        "ClientCA", "AllowPlaintext", "MaxInflightMB", "MaxSessions"}},
      {"Aliases", {}},
      {"Access", {}}};
  return sections;
}

// "WHAT: unknown KIND", and the near miss when there is one.
std::string Unknown(const std::string& what, const std::string& kind, const std::string& nearMiss) {
  return what + ": unknown " + kind + (nearMiss.empty() ? "" : "; did you mean " + nearMiss + "?");
}

// [Server] `key` as a whole number from 1 to `most`; `*value` is kept when
// the key is missing.
Status ReadCount(const IniFile& ini, const std::string& path, const char* key, int most,
                 int* value) {
  const std::string text = Trimmed(ini.ReadString("Server", key, ""));
  if (text.empty()) return kOk;
  int number = 0;
  const auto [end, bad] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (bad == std::errc() && end == text.data() + text.size() && number >= 1 &&
      number <= most) {
    *value = number;
    return kOk;
  }
  return {kErrConfig, path + ": [Server] " + key + " is not a count from 1 to " +
                          std::to_string(most) + ": " + text};
}

}  // namespace

Status LoadServerConfig(const std::string& path, ServerConfig* config) {
  const IniFile ini(path);
  if (!ini.ok()) return {kErrConfig, "cannot read " + path};
  ServerConfig loaded;
  if (std::string name = Trimmed(ini.ReadString("Server", "Name", "")); !name.empty())
    loaded.name = name;
  if (std::string listen = Trimmed(ini.ReadString("Server", "Listen", "")); !listen.empty())
    loaded.listen = listen;
  if (const std::string port = Trimmed(ini.ReadString("Server", "Port", "")); !port.empty()) {
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535)
      return {kErrConfig, path + ": [Server] Port is not a port number: " + port};
    loaded.port = value;
  }
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::absolute(std::filesystem::path(path), ec).parent_path();
  if (const std::string dir = Trimmed(ini.ReadString("Server", "BackupDir", "")); !dir.empty())
    loaded.backupDir = (folder / dir).lexically_normal().string();
  const auto file = [&](const char* key) {
    const std::string name = Trimmed(ini.ReadString("Server", key, ""));
    return name.empty() ? name : (folder / name).lexically_normal().string();
  };
  loaded.certificate = file("Certificate");
  loaded.privateKey = file("PrivateKey");
  loaded.clientCA = file("ClientCA");
  loaded.allowPlaintext =
      EqualsIgnoringAsciiCase(Trimmed(ini.ReadString("Server", "AllowPlaintext", "")), "yes");
  for (const auto& [key, most, value] :
       {std::tuple{"KeepBackups", 1000000, &loaded.keepBackups},
        std::tuple{"MaxInflightMB", 1 << 20, &loaded.maxInflightMB},
        std::tuple{"MaxSessions", 10000, &loaded.maxSessions}})
    if (Status counted = ReadCount(ini, path, key, most, value); !counted.ok()) return counted;
  for (const auto& [alias, value] : ini.Section("Access")) {
    // Keys match without regard to letter case; the first line counts.
    if (FindAccess(loaded, alias)) continue;
    std::vector<std::string>& names = loaded.access[alias];
    for (std::size_t from = 0; from <= value.size();) {
      const std::size_t comma = std::min(value.find(',', from), value.size());
      if (std::string name = Trimmed(value.substr(from, comma - from)); !name.empty())
        names.push_back(std::move(name));
      from = comma + 1;
    }
  }
  for (const auto& [alias, value] : ini.Section("Aliases")) {
    const std::string file = Trimmed(value);
    if (file.empty()) continue;
    // The first line of an alias counts, as for any INI key. A URI names
    // a database server's database and stays as written.
    loaded.aliases.emplace(alias, IsStorageUri(file) ? file
                                                     : (folder / file).lexically_normal().string());
  }
  loaded.folder = folder.string();
  *config = std::move(loaded);
  return kOk;
}

std::vector<std::string> CheckServerConfig(const std::string& path, const ServerConfig& config) {
  const IniFile ini(path);
  std::vector<std::string> problems;
  for (const IniFile::SkippedLine& line : ini.SkippedLines())
    problems.push_back("line " + std::to_string(line.number) +
                       ": not a [section], key=value or ;comment: " + line.text);
  std::vector<const char*> sectionNames;
  for (const KnownSection& known : KnownSections()) sectionNames.push_back(known.name);
  std::vector<std::string> seen;
  for (const std::string& section : ini.SectionNames()) {
    if (std::any_of(seen.begin(), seen.end(),
                    [&](const std::string& s) { return EqualsIgnoringAsciiCase(s, section); }))
      continue;  // a section given twice is checked once
    seen.push_back(section);
    const auto known =
        std::find_if(KnownSections().begin(), KnownSections().end(),
                     [&](const KnownSection& k) { return EqualsIgnoringAsciiCase(section, k.name); });
    if (known == KnownSections().end()) {
      const char* near = NearMiss(section, sectionNames);
      problems.push_back(Unknown("[" + section + "]", "section", near ? "[" + std::string(near) + "]" : ""));
      continue;
    }
    if (known->keys.empty()) continue;
    for (const auto& entry : ini.Section(section)) {
      const std::string& key = entry.first;  // a lambda may not capture a structured binding in clang 14
      if (std::none_of(known->keys.begin(), known->keys.end(),
                       [&](const char* k) { return EqualsIgnoringAsciiCase(key, k); })) {
        const char* near = NearMiss(key, known->keys);
        problems.push_back(Unknown("[" + std::string(known->name) + "] " + key, "key", near ? near : ""));
      }
    }
  }
  for (const auto& [alias, value] : ini.Section("Aliases")) {
    const std::string where = "[Aliases] " + alias + ": ";
    const auto file = config.aliases.find(alias);
    if (file == config.aliases.end()) {
      if (Trimmed(value).empty()) problems.push_back(where + "no database file given");
      continue;
    }
    std::error_code ec;
    std::shared_ptr<Store> store;
    if (IsStorageUri(file->second))
      continue;  // reached when a client opens it
    if (!std::filesystem::exists(file->second, ec))
      problems.push_back(where + "no such file: " + file->second);
    else if (Store::Open(file->second, ServeClaim::None, &store) != kOk)  // claims nothing
      problems.push_back(where + "not a Zelvan database: " + file->second);
  }
  return problems;
}

std::string UriWithoutPassword(std::string_view uri) {
  std::string shown(uri);
  const std::size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const std::size_t from = scheme + 3;
    const std::size_t hostEnd = shown.find_first_of("/?", from);
    const std::size_t at = shown.rfind('@', hostEnd);
    if (at != std::string::npos && at >= from) {
      const std::size_t colon = shown.find(':', from);
      if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
    }
  }
  for (std::size_t key = shown.find("password="); key != std::string::npos;
       key = shown.find("password=", key + 1)) {
    if (key == 0 || (shown[key - 1] != '?' && shown[key - 1] != '&')) continue;
    const std::size_t value = key + 9, end = shown.find('&', value);
    shown.replace(value, end == std::string::npos ? std::string::npos : end - value, "***");
  }
  return shown;
}

const std::vector<std::string>* FindAccess(const ServerConfig& config, const std::string& alias) {
  for (const auto& [name, names] : config.access)
    if (EqualsIgnoringAsciiCase(name, alias)) return &names;
  return nullptr;
}

}  // namespace ff
