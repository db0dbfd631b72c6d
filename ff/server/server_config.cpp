/*
 * Turns an INI file into a ServerConfig, lists doubtful spots in such a file and masks passwords
 * in URIs for display. LoadServerConfig runs the [Server] texts through a table of reader
 * functions, then splits the [Access] lists and resolves the [Aliases] paths; it fills a local
 * copy, so *config changes only when everything was read. CheckServerConfig reads the file a
 * second time, takes the known keys from the same table and tries the database files behind the
 * aliases of the loaded `config`, which should come from the same path.
 */
#include "ff/server/server_config.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>

#include "ff/dictionary/result.h"
#include "ff/routing/locations.h"
#include "ff/sqlite/store.h"
#include "ff/util/ini_file.h"
#include "ff/util/text.h"

namespace ff {
namespace {

// How a [Server] key's text is read: the file's path (for messages) and
// folder (relative paths count from it), and the key's name.
struct KeyText {
  // The members refer to the loader's local strings, so a KeyText must not be kept beyond the
  // `read` call it is made for.
  const std::string& path;
  const std::filesystem::path& folder;
  const char* key;
  const std::string& text;  // trimmed, not empty
};

// A [Server] key and how its text becomes a setting; a failed Status names
// a value out of its range.
struct ServerKey {
  const char* name;
  // A plain function pointer is enough because the readers capture nothing: the setting to fill is
  // a template argument, so ReadText<&ServerConfig::name> is a function of its own.
  Status (*read)(const KeyText& key, ServerConfig* config);
};

template <auto member>
Status ReadText(const KeyText& key, ServerConfig* config) {
  config->*member = key.text;
  return kOk;
}

// A file or folder; a relative one counts from the configuration's folder.
template <auto member>
Status ReadPath(const KeyText& key, ServerConfig* config) {
  // In folder /etc/zelvan, "../data" becomes /etc/data, while an absolute "/srv/data" replaces the
  // folder altogether. The path is tidied as text only: the disk is not consulted, so the file
  // need not exist and symbolic links are not followed.
  config->*member = (key.folder / key.text).lexically_normal().string();
  return kOk;
}

template <auto member>
Status ReadYes(const KeyText& key, ServerConfig* config) {
  // Any other text, such as "true" or "1", reads as false and gives no error.
  config->*member = EqualsIgnoringAsciiCase(key.text, "yes");
  return kOk;
}

// The whole number `text` reads, when it lies from `least` to `most`.
bool ReadNumber(const std::string& text, int least, int most, int* value) {
  // The text must be used up to its end, so "80x" fails although 80 was read. from_chars accepts
  // no leading plus sign or blank and reports a number too large for int as an error. On failure
  // *value keeps its default.
  int number = 0;
  const auto [end, bad] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (bad != std::errc() || end != text.data() + text.size() || number < least || number > most)
    return false;
  *value = number;
  return true;
}

// Port has a reader of its own because 0 is allowed here, whereas ReadCount starts at 1.
Status ReadPort(const KeyText& key, ServerConfig* config) {
  if (ReadNumber(key.text, 0, 65535, &config->port)) return kOk;
  return {kErrConfig, key.path + ": [Server] Port is not a port number: " + key.text};
}

// The upper limit is a template argument too, which lets keys with different limits share the
// signature the table needs.
template <auto member, int most>
Status ReadCount(const KeyText& key, ServerConfig* config) {
  if (ReadNumber(key.text, 1, most, &(config->*member))) return kOk;
  return {kErrConfig, key.path + ": [Server] " + key.key + " is not a count from 1 to " +
                          std::to_string(most) + ": " + key.text};
}

// Every [Server] key: loading, the check and its suggestions go by this
// table. A missing or empty key keeps the setting's default.
const std::vector<ServerKey>& ServerKeys() {
  static const std::vector<ServerKey> keys = {
      {"Name", ReadText<&ServerConfig::name>},
      {"Listen", ReadText<&ServerConfig::listen>},
      {"Port", ReadPort},
      {"BackupDir", ReadPath<&ServerConfig::backupDir>},
      {"KeepBackups", ReadCount<&ServerConfig::keepBackups, 1000000>},
      {"Certificate", ReadPath<&ServerConfig::certificate>},
      {"PrivateKey", ReadPath<&ServerConfig::privateKey>},
      {"ClientCA", ReadPath<&ServerConfig::clientCA>},
      {"AllowPlaintext", ReadYes<&ServerConfig::allowPlaintext>},
      {"MaxInflightMB", ReadCount<&ServerConfig::maxInflightMB, 1 << 20>},
      {"MaxSessions", ReadCount<&ServerConfig::maxSessions, 10000>},
      {"MaxConnections", ReadCount<&ServerConfig::maxConnections, 1000000>},
      {"HandshakeTimeout", ReadCount<&ServerConfig::handshakeTimeout, 3600>},
      {"IdleTimeout", ReadCount<&ServerConfig::idleTimeout, 1000000>},
      {"MaxSessionsPerClient", ReadCount<&ServerConfig::maxSessionsPerClient, 10000>},
      {"MaxInflightMBPerClient", ReadCount<&ServerConfig::maxInflightMBPerClient, 1 << 20>},
  };
  return keys;
}

struct KnownSection {
  const char* name;
  std::vector<const char*> keys;  // empty: any key (aliases)
};

const std::vector<KnownSection>& KnownSections() {
  static const std::vector<KnownSection> sections = [] {
    std::vector<const char*> server;
    for (const ServerKey& key : ServerKeys()) server.push_back(key.name);
    // An empty key list marks a section whose keys are free names; CheckServerConfig then skips
    // the search for unknown keys.
    return std::vector<KnownSection>{{"Server", server}, {"Aliases", {}}, {"Access", {}}};
  }();
  return sections;
}

// "WHAT: unknown KIND", and the near miss when there is one.
std::string Unknown(const std::string& what, const std::string& kind, const std::string& nearMiss) {
  // For "[Servr]", "section" and "[Server]" this gives "[Servr]: unknown section; did you mean
  // [Server]?".
  return what + ": unknown " + kind + (nearMiss.empty() ? "" : "; did you mean " + nearMiss + "?");
}

}  // namespace

Status LoadServerConfig(const std::string& path, ServerConfig* config) {
  const IniFile ini(path);
  if (!ini.ok()) return {kErrConfig, "cannot read " + path + ": " + ini.error()};
  ServerConfig loaded;
  std::error_code ec;
  // Made absolute first, because a bare file name has an empty parent path; the folder then counts
  // from the working directory.
  const std::filesystem::path folder =
      std::filesystem::absolute(std::filesystem::path(path), ec).parent_path();
  for (const ServerKey& key : ServerKeys()) {
    const std::string text = Trimmed(ini.ReadString("Server", key.name, ""));
    if (text.empty()) continue;
    if (Status read = key.read({path, folder, key.name, text}, &loaded); !read.ok()) return read;
  }
  for (const auto& [alias, value] : ini.Section("Access")) {
    // Keys match without regard to letter case; the first line counts.
    if (FindAccess(loaded, alias)) continue;
    // The entry is made before any name is read, so an alias with an empty value still gets a
    // list, an empty one. FindAccess tells that apart from an alias with no line, for which it
    // returns null.
    std::vector<std::string>& names = loaded.access[alias];
    // For "ann, ,bob" the pieces start at 0, 4 and 6: "ann" is kept, the blank one dropped and
    // "bob" kept. With no comma left, `comma` becomes the length 9, so `from` goes to 10 and the
    // loop ends.
    for (std::size_t from = 0; from <= value.size();) {
      const std::size_t comma = std::min(value.find(',', from), value.size());
      if (std::string name = Trimmed(value.substr(from, comma - from)); !name.empty())
        names.push_back(std::move(name));
      from = comma + 1;
    }
  }
  for (const auto& [alias, value] : ini.Section("Aliases")) {
    const std::string file = Trimmed(value);
    // An alias without a value gets no entry and does not fail the load; CheckServerConfig reports
    // it.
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
  // Read again because loading passes over malformed lines and unknown names without recording
  // them.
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
    // Loading drops aliases with an empty value, which is the case reported here. One that has a
    // value but no entry in `config` is passed over.
    if (file == config.aliases.end()) {
      if (Trimmed(value).empty()) problems.push_back(where + "no database file given");
      continue;
    }
    std::error_code ec;
    std::shared_ptr<Store> store;
    if (IsStorageUri(file->second))
      continue;  // reached when a client opens it
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing. Testing this first keeps a missing file apart from one that is there but does not
    // open as a database.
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
    // The last "@" up to the host's end is taken, so a password that itself contains "@" is masked
    // whole.
    const std::size_t at = shown.rfind('@', hostEnd);
    if (at != std::string::npos && at >= from) {
      const std::size_t colon = shown.find(':', from);
      // A colon after the "@" belongs to the port, so "u@h:5432" stays as it is.
      if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
    }
  }
  for (std::size_t key = shown.find("password="); key != std::string::npos;
       key = shown.find("password=", key + 1)) {
    // Only a match right after "?" or "&" starts a parameter; the search goes on one character
    // further.
    if (key == 0 || (shown[key - 1] != '?' && shown[key - 1] != '&')) continue;
    // 9 is the length of "password=". In "?password=ab&x=1" the value runs from 10 to the "&" at
    // 12, which leaves "?password=***&x=1"; without a following "&" it runs to the end.
    const std::size_t value = key + 9, end = shown.find('&', value);
    shown.replace(value, end == std::string::npos ? std::string::npos : end - value, "***");
  }
  return shown;
}

// Walks the whole list because the names must match without regard to letter case. The pointer
// returned leads into `config` and is good only while that entry exists.
const std::vector<std::string>* FindAccess(const ServerConfig& config, const std::string& alias) {
  for (const auto& [name, names] : config.access)
    if (EqualsIgnoringAsciiCase(name, alias)) return &names;
  return nullptr;
}

}  // namespace ff
