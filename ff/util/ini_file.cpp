#include "ff/util/ini_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ff {
namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string TrimBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

IniFile::IniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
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
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      const auto close = trimmed.find(']');
      if (close == std::string::npos) continue;  // malformed header: skipped
      section = TrimBlanks(trimmed.substr(1, close - 1));
      inSection = true;
      continue;
    }
    const auto eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    std::string key = TrimBlanks(line.substr(0, eq));
    if (key.empty()) continue;
    entries_.push_back({section, std::move(key), line.substr(eq + 1)});
  }
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  for (const Entry& e : entries_)
    if (EqualNoCase(e.section, section) && EqualNoCase(e.key, key)) return e.value;
  return fallback;
}

std::vector<std::pair<std::string, std::string>> IniFile::Section(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Entry& e : entries_)
    if (EqualNoCase(e.section, section)) out.emplace_back(e.key, e.value);
  return out;
}

}  // namespace ff
