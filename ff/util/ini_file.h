// A reader of Windows-style INI files.
//
// Section and key names match without regard to ASCII letter case. A value
// is everything after the first '=' up to the end of the line, verbatim:
// blanks and backslashes are kept (a trailing CR is dropped). Lines that are
// neither a section header, a key line, blank nor a ';' comment are skipped.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ff {

class IniFile {
 public:
  // Parses the file; an unreadable file reads as empty (see ok()).
  explicit IniFile(const std::string& path);
  static IniFile FromText(const std::string& text);

  bool ok() const { return ok_; }
  // Why the file could not be read (the system's reason); empty when ok().
  const std::string& error() const { return error_; }
  // The value of section/key, or `fallback` when the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // Every key=value of a section, in file order.
  std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;

  // The section headers as written (trimmed), in file order.
  const std::vector<std::string>& SectionNames() const { return sections_; }
  // The lines skipped as malformed (a key line before any section counts
  // too): 1-based line number and text.
  struct SkippedLine {
    int number;
    std::string text;
  };
  const std::vector<SkippedLine>& SkippedLines() const { return skipped_; }

 private:
  IniFile() = default;
  void Parse(const std::string& text);

  struct Entry {
    std::string section, key, value;
  };
  std::vector<Entry> entries_;
  std::vector<std::string> sections_;
  std::vector<SkippedLine> skipped_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace ff
