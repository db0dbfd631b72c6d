/*
 * Examines the program's INI file and words what it finds as short phrases for the operator.
 * CheckVezedovoIni first makes sure that the file is readable text, since one that is not gives a
 * single finding and ends the check; then it gathers skipped lines, section findings and key
 * findings in that order. VezedovoIniWarning joins the phrases into one line and adds the values
 * in effect, which it takes from TData and not from the file.
 */
#include "data/ini_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ff/util/ini_file.h"
#include "ff/util/text.h"

namespace zelvan {
namespace {

constexpr const char* kSection = "Vezedovo";
const std::vector<const char*> kKeys = {"ServerName", "Vezedovo",  "Host",        "AliasName",
                                        "Protocol",   "CestaData", "CestaPrivate"};

// `text` with control bytes written as \xNN, so a finding stays one line.
std::string Printable(const std::string& text) {
  // A tab becomes \x09. The cast matters where char is signed: bytes from 0x80 up would compare as
  // negative and be escaped, breaking up UTF-8 letters.
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
    out += escaped;
  }
  return out;
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::string DidYouMean(const char* nearMiss, const std::string& before = {},
                       const std::string& after = {}) {
  // A null nearMiss means no known name is close, and the finding then gets no suffix.
  return nearMiss ? " (did you mean " + before + nearMiss + after + "?)" : "";
}

bool SameName(const std::string& a, const std::string& b) { return ff::EqualsIgnoringAsciiCase(a, b); }

void CheckSections(const ff::IniFile& ini, std::vector<std::string>* findings) {
  std::vector<std::string> seen;
  bool hasOurs = false;
  for (const std::string& section : ini.SectionNames()) {
    if (SameName(section, kSection)) {
      hasOurs = true;
      continue;
    }
    // A repeated unknown section is reported once, under its first spelling; names differing only
    // in ASCII case count as the same.
    if (std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return SameName(s, section); }))
      continue;
    seen.push_back(section);
    findings->push_back("unknown section [" + Printable(section) + "]" +
                        DidYouMean(ff::NearMiss(section, {kSection}), "[", "]"));
  }
  if (!hasOurs) findings->push_back(std::string("no [") + kSection + "] section");
}

// Compares each key with the known names and with the keys before it, ignoring ASCII case. An
// unknown key is reported at its first occurrence only, a known one at each occurrence after the
// first.
void CheckKeys(const ff::IniFile& ini, std::vector<std::string>* findings) {
  std::vector<std::string> seen;
  for (const auto& entry : ini.Section(kSection)) {
    const std::string& key = entry.first;
    const bool known = std::any_of(kKeys.begin(), kKeys.end(),
                                   [&](const char* k) { return SameName(key, k); });
    const bool again =
        std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return SameName(s, key); });
    seen.push_back(key);
    if (!known && !again)
      findings->push_back("unknown key " + Printable(key) + " in [" + kSection + "]" +
                          DidYouMean(ff::NearMiss(key, kKeys)));
    else if (known && again)
      findings->push_back("key " + Printable(key) + " given again (the first is in effect)");
  }
  // The LOCAL default keeps a missing Protocol key from being a finding. Unlike key names, the
  // value is compared with case, so "tcpip" is reported.
  const std::string protocol = ff::Trimmed(ini.ReadString(kSection, "Protocol", "LOCAL"));
  if (protocol != "TCPIP" && protocol != "LOCAL")
    findings->push_back("Protocol=" + Printable(protocol) +
                        " selects the single-user protocol (only TCPIP, in capitals, selects "
                        "TCP/IP)");
}

}  // namespace

std::vector<std::string> CheckVezedovoIni(const std::string& path) {
  std::error_code missing;
  // Passing an error_code keeps this query from throwing; a path that is missing or is a directory
  // gives no findings.
  if (!std::filesystem::is_regular_file(path, missing)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::string("cannot be read (") + std::strerror(errno) + ")"};
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  // Tested before the UTF-8 check because a NUL byte is valid UTF-8 and would pass there.
  if (const auto nul = text.find('\0'); nul != std::string::npos)
    return {"is not text (a NUL byte at offset " + std::to_string(nul) + ")"};
  // A result equal to the text's size means that no bad byte was found.
  if (const std::size_t bad = ff::FirstNonUtf8Byte(text); bad != text.size())
    return {"is not UTF-8 text (byte " + Hex(static_cast<unsigned char>(text[bad])) +
            " at offset " + std::to_string(bad) + ")"};

  std::vector<std::string> findings;
  const ff::IniFile ini = ff::IniFile::FromText(text);
  // Only the first 40 bytes of a skipped line are quoted, which keeps the warning short.
  for (const ff::IniFile::SkippedLine& line : ini.SkippedLines())
    findings.push_back("line " + std::to_string(line.number) + " \"" +
                       Printable(line.text.substr(0, 40)) +
                       "\" is no [section], key=value or ;comment and is skipped");
  CheckSections(ini, &findings);
  CheckKeys(ini, &findings);
  return findings;
}

std::string VezedovoIniWarning(const TData& data) {
  const std::string path = data.ExeDir() + "Vezedovo.ini";
  const std::vector<std::string> findings = CheckVezedovoIni(path);
  if (findings.empty()) return {};
  std::string line = "warning: " + path + ": ";
  // The first finding follows the path directly; each later one is preceded by "; ".
  for (std::size_t i = 0; i < findings.size(); ++i) line += (i ? "; " : "") + findings[i];
  const bool tcp = data.ffCommsEngine1.GetProtocol() == ff::Protocol::TcpIp;
  return line + "; in effect: server \"" + Printable(data.CfgServerName() + "@" + data.CfgHost()) +
         "\", alias \"" + Printable(data.CfgAliasName()) + "\", store \"" +
         Printable(data.StoreCode()) + "\", protocol " + (tcp ? "TCP/IP" : "single-user");
}

}  // namespace zelvan
