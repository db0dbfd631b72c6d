/*
 * Turns INI text into a flat list of section, key and value entries, which the lookups scan from
 * the front, ignoring ASCII letter case. Files and in-memory text share one parser. Entries carry
 * their section's name, so keys under two headers of the same name are found together.
 */
#include "ff/util/ini_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ff/util/text.h"

namespace ff {

IniFile::IniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error_ = std::strerror(errno);
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  ok_ = true;
  Parse(text.str());
}

IniFile IniFile::FromText(const std::string& text) {
  IniFile ini;
  ini.ok_ = true;
  ini.Parse(text);
  return ini;
}

void IniFile::Parse(const std::string& text) {
  std::istringstream lines(text);
  std::string line, section;
  bool inSection = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed(TrimBlanks(line));
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      const auto close = trimmed.find(']');
      if (close == std::string::npos) {  // malformed header: skipped
        skipped_.push_back({number, line});
        continue;
      }
      // In "[Fleet] x" the bracket closes at offset 6, so five characters are taken from offset 1;
      // what follows the bracket is ignored.
      section = TrimBlanks(std::string_view(trimmed).substr(1, close - 1));
      sections_.push_back(section);
      inSection = true;
      continue;
    }
    // The untrimmed line is split, so "a = b=c" gives key "a" and value " b=c".
    const auto eq = line.find('=');
    // A line without '=' gets an empty key and is skipped below, before eq + 1 is used.
    std::string key(TrimBlanks(std::string_view(line).substr(0, eq == std::string::npos ? 0 : eq)));
    if (!inSection || key.empty()) {
      skipped_.push_back({number, line});
      continue;
    }
    entries_.push_back({section, std::move(key), line.substr(eq + 1)});
  }
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  // The first of several equal keys wins.
  for (const Entry& e : entries_)
    if (EqualsIgnoringAsciiCase(e.section, section) && EqualsIgnoringAsciiCase(e.key, key)) return e.value;
  return fallback;
}

std::vector<std::pair<std::string, std::string>> IniFile::Section(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Entry& e : entries_)
    if (EqualsIgnoringAsciiCase(e.section, section)) out.emplace_back(e.key, e.value);
  return out;
}

}  // namespace ff
