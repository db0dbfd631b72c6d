/*
 * Turns a fleet file into a checked Fleet or refuses it with a single reason. ReadFleet walks the
 * section headers: each distinct name other than Fleet becomes a store through ReadStore, then the
 * fleet-wide settings are read. Checks across stores come last, once all of them are known. The
 * result is gathered in a local Fleet and moved to the caller only on success, while warnings are
 * added along the way and stay after a refusal.
 */
#include "fleet/fleet_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "ff/dictionary/result.h"
#include "ff/util/ini_file.h"
#include "ff/util/text.h"

namespace zelvan::fleet {
namespace {

constexpr const char* kFleetSection = "Fleet";
const std::vector<const char*> kFleetKeys = {"Concurrency", "PerServer", "FailureBudget", "Canary",
                                             "LogFolder"};
const std::vector<const char*> kStoreKeys = {"Server", "Config", "Alias", "Store", "Wave"};

bool SameName(const std::string& a, const char* b) { return ff::EqualsIgnoringAsciiCase(a, b); }

// Gives names one spelling, so that a std::set finds duplicates that differ just in ASCII letter
// case.
std::string Upper(std::string text) {
  for (char& c : text) c = ff::AsciiUpper(c);
  return text;
}

ff::Status Refuse(const std::string& path, const std::string& reason) {
  return {ff::kErrConfig, path + ": " + reason};
}

// Unknown and repeated keys of a section, as Vezedovo.ini's check names them.
void CheckKeys(const ff::IniFile& ini, const std::string& section,
               const std::vector<const char*>& known, std::vector<std::string>* warnings) {
  std::vector<std::string> seen;
  for (const auto& [key, value] : ini.Section(section)) {
    const bool isKnown =
        std::any_of(known.begin(), known.end(), [&](const char* k) { return SameName(key, k); });
    const bool again = std::any_of(seen.begin(), seen.end(), [&](const std::string& s) {
      return ff::EqualsIgnoringAsciiCase(s, key);
    });
    seen.push_back(key);
    // An unknown key is reported once, a known one at each repeat: "Alais" given twice makes one
    // warning, "Alias" given three times makes two.
    if (!isKnown && !again) {
      const char* near = ff::NearMiss(key, known);
      warnings->push_back("unknown key " + key + " in [" + section + "]" +
                          (near ? std::string(" (did you mean ") + near + "?)" : ""));
    } else if (isKnown && again) {
      warnings->push_back("key " + key + " in [" + section + "] given again (the first is in effect)");
    }
  }
}

// The first value of the key (IniFile keeps the last one of a repeated key).
std::string Value(const ff::IniFile& ini, const std::string& section, const char* key,
                  const std::string& fallback) {
  // The first match is returned, as the warning in CheckKeys says. A key written with nothing
  // after '=' gives an empty string, not the fallback, so "Wave=" is refused as no number.
  for (const auto& [name, value] : ini.Section(section))
    if (SameName(name, key)) return ff::Trimmed(value);
  return fallback;
}

ff::Status ReadNumber(const ff::IniFile& ini, const std::string& section, const char* key,
                      int minimum, int* number, const std::string& path) {
  // On entry *number holds the default, which goes through the same checks as written text and so
  // must not be below the minimum. A refusal leaves it as it was.
  const std::string text = Value(ini, section, key, std::to_string(*number));
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "4x"; a number too large for int comes back as an
  // error.
  if (error != std::errc() || end != text.data() + text.size() || value < minimum)
    return Refuse(path, "[" + section + "] " + key + "=" + text + " is not a whole number of at least " +
                            std::to_string(minimum));
  *number = value;
  return ff::kOk;
}

std::string Absolute(const std::string& base, const std::string& path) {
  const std::filesystem::path p(path);
  // Dots are resolved in the text alone, without looking at the disk: "../logs" under "/srv/fleet"
  // becomes "/srv/logs".
  return (p.is_absolute() ? p : std::filesystem::path(base) / p).lexically_normal().string();
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t from = 0;
  // The last item ends at text.size(), which puts `from` one past it and stops the loop. Empty
  // items are dropped: "a, ,b" gives "a" and "b".
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string item = ff::Trimmed(text.substr(from, comma - from));
    if (!item.empty()) items.push_back(item);
    from = comma + 1;
  }
  return items;
}

// A section with Config is a single-user store, one without it is reached through a server. The
// defaults for Alias, Store and Wave are those `store` comes in with.
ff::Status ReadStore(const ff::IniFile& ini, const std::string& section, const std::string& base,
                     const std::string& path, FleetStore* store) {
  store->name = section;
  store->server = Value(ini, section, "Server", "");
  const std::string config = Value(ini, section, "Config", "");
  store->alias = Value(ini, section, "Alias", store->alias);
  store->store = Value(ini, section, "Store", store->store);
  if (ff::Status read = ReadNumber(ini, section, "Wave", 0, &store->wave, path); !read.ok())
    return read;
  const std::string name = "[" + section + "]";
  if (!config.empty()) {
    store->config = Absolute(base, config);
    if (store->server.empty()) store->server = "ACC";
    if (const auto at = store->server.find('@'); at != std::string::npos) {
      // "NAME" and "NAME@" are both accepted beside Config and end up as "NAME@"; a host after the
      // '@' contradicts Config and is refused.
      if (at + 1 < store->server.size())
        return Refuse(path, name + " names a host in Server=" + store->server +
                                ", but Config= makes it single-user, which reaches no host");
      store->server.erase(at);
    }
    store->server += "@";
  } else {
    const auto at = store->server.find('@');
    if (store->server.empty())
      return Refuse(path, name + " has neither Server=NAME@HOST[:PORT] nor Config=FOLDER");
    // Without Config, both sides of the '@' must be filled, so a server that ends in '@' comes
    // from the single-user branch alone.
    if (at == std::string::npos || at == 0 || at + 1 == store->server.size())
      return Refuse(path, name + " Server=" + store->server + " is not of the form NAME@HOST[:PORT]");
  }
  if (store->alias.empty()) return Refuse(path, name + " has an empty Alias");
  // The code stays text, so leading zeros survive: "0001" passes, "1" does not.
  if (store->store.size() != 4 ||
      !std::all_of(store->store.begin(), store->store.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Refuse(path, name + " Store=" + store->store + " is not a store code of four digits");
  return ff::kOk;
}

}  // namespace

// Identifies the server when databases are compared. The name before the '@' is left out, so
// A@host and B@host give the same key; a single-user store is known by its folder.
std::string FleetStore::serverKey() const {
  return singleUser() ? "local " + config : server.substr(server.find('@') + 1);
}

std::string FleetStore::where() const {
  return singleUser() ? serverName() + " (" + config + ")" : server;
}

ff::Status ReadFleet(const std::string& path, Fleet* fleet, std::vector<std::string>* warnings) {
  std::error_code error;
  // With the error_code form, a path that cannot be examined is refused here and does not throw.
  if (!std::filesystem::is_regular_file(path, error))
    return Refuse(path, "no such file");
  const ff::IniFile ini(path);
  if (!ini.ok()) return Refuse(path, "cannot be read");
  Fleet read;
  // Made absolute before the folder is taken from it: a bare "fleet.ini" has an empty parent path,
  // and relative Config and LogFolder paths are resolved against that folder.
  read.path = std::filesystem::absolute(path).lexically_normal().string();
  const std::string base = std::filesystem::path(read.path).parent_path().string();
  for (const ff::IniFile::SkippedLine& line : ini.SkippedLines())
    warnings->push_back("line " + std::to_string(line.number) + " is no INI line: " + line.text);

  bool hasFleet = false;
  std::set<std::string> sections;
  for (const std::string& section : ini.SectionNames()) {
    // IniFile::Section already gathers the keys under all headers of this name, so reading a
    // repeated header would make the same store twice.
    if (!sections.insert(Upper(section)).second) {
      warnings->push_back("section [" + section + "] given again (its keys join the first)");
      continue;
    }
    if (SameName(section, kFleetSection)) {
      hasFleet = true;
      continue;
    }
    FleetStore store;
    if (ff::Status got = ReadStore(ini, section, base, path, &store); !got.ok()) return got;
    CheckKeys(ini, section, kStoreKeys, warnings);
    read.stores.push_back(std::move(store));
  }
  // Without a [Fleet] section the numbers and the canary list keep the values a new Fleet starts
  // with.
  if (hasFleet) {
    CheckKeys(ini, kFleetSection, kFleetKeys, warnings);
    for (auto [key, number, minimum] :
         {std::tuple{"Concurrency", &read.concurrency, 1}, std::tuple{"PerServer", &read.perServer, 1},
          std::tuple{"FailureBudget", &read.failureBudget, 0}})
      if (ff::Status got = ReadNumber(ini, kFleetSection, key, minimum, number, path); !got.ok())
        return got;
    read.canary = SplitList(Value(ini, kFleetSection, "Canary", ""));
  }
  // Read outside the block above, so that the default folder is also made absolute when there is
  // no [Fleet].
  read.logFolder = Absolute(base, Value(ini, kFleetSection, "LogFolder", "fleet-logs"));
  if (read.stores.empty()) return Refuse(path, "names no store (one section per store)");

  // Two sections may not name one database. It is known by server key and alias, the alias without
  // regard to ASCII letter case; section names and store codes play no part.
  std::set<std::pair<std::string, std::string>> databases;
  for (const FleetStore& store : read.stores)
    if (!databases.insert({store.serverKey(), Upper(store.alias)}).second)
      return Refuse(path, "[" + store.name + "] names the database of an earlier store (alias " +
                              store.alias + " at " + store.where() + ")");
  // Checked after all sections are read, so [Fleet] may stand before the stores its Canary list
  // names.
  for (const std::string& canary : read.canary)
    if (std::none_of(read.stores.begin(), read.stores.end(),
                     [&](const FleetStore& s) { return ff::EqualsIgnoringAsciiCase(s.name, canary); }))
      return Refuse(path, "Canary names " + canary + ", which is no store of the file");
  *fleet = std::move(read);
  return ff::kOk;
}

}  // namespace zelvan::fleet
