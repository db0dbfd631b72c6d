// The configuration reader on any text: IniFile's parse, written out again
// as plain INI, parses to the same sections and keys; LoadServerConfig
// either refuses the file or gives values within their ranges, and
// CheckServerConfig looks at the aliases (those inside the scratch folder,
// where a real database file lies, so nothing else is opened).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ff/routing/engine.h"
#include "ff/routing/locations.h"
#include "ff/server/server_config.h"
#include "ff/util/ini_file.h"
#include "ff/util/text.h"
#include "fuzz_check.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
  static const fs::path& folder = []() -> const fs::path& {
    const fs::path& made = ff::fuzz::ScratchFolder("zelvan-fuzz-config");
    FUZZ_CHECK(ff::CreateDatabaseFile((made / "data.zdb").string()).ok());
    return made;
  }();
  return folder;
}

// The parse written out: sections in order with their keys, CRLF line ends
// (a value may end in a CR of its own).
std::string Written(const ff::IniFile& ini) {
  std::string text;
  for (const std::string& section : ini.SectionNames()) {
    text += "[" + section + "]\r\n";
    // Same-named sections share their keys: the first header writes them.
    bool first = true;
    for (const std::string& earlier : ini.SectionNames()) {
      if (&earlier == &section) break;
      if (ff::EqualsIgnoringAsciiCase(earlier, section)) first = false;
    }
    if (!first) continue;
    for (const auto& [key, value] : ini.Section(section)) text += key + "=" + value + "\r\n";
  }
  return text;
}

void CheckIni(const std::string& text) {
  const ff::IniFile ini = ff::IniFile::FromText(text);
  int last = 0;
  for (const auto& skipped : ini.SkippedLines()) {
    FUZZ_CHECK(skipped.number > last);
    last = skipped.number;
  }
  const ff::IniFile again = ff::IniFile::FromText(Written(ini));
  FUZZ_CHECK(again.SkippedLines().empty());
  FUZZ_CHECK(again.SectionNames() == ini.SectionNames());
  for (const std::string& section : ini.SectionNames()) {
    FUZZ_CHECK(again.Section(section) == ini.Section(section));
    for (const auto& [key, value] : ini.Section(section))
      FUZZ_CHECK(again.ReadString(section, key, "") == ini.ReadString(section, key, ""));
  }
}

void CheckServerConfigFile(const std::string& text) {
  const fs::path file = Scratch() / "zelvan-server.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    FUZZ_CHECK(out.good());
  }
  ff::ServerConfig config;
  if (const ff::Status loaded = ff::LoadServerConfig(file.string(), &config); !loaded.ok()) {
    FUZZ_CHECK(loaded == ff::kErrConfig && !loaded.message().empty());
    return;
  }
  FUZZ_CHECK(config.port >= -1 && config.port <= 65535);
  FUZZ_CHECK(!config.name.empty() && !config.listen.empty());
  FUZZ_CHECK(config.keepBackups >= 1 && config.maxInflightMB >= 1 && config.maxSessions >= 1);
  const std::string inside = Scratch().string() + "/";
  bool contained = true;
  for (const auto& [alias, path] : config.aliases) {
    if (ff::IsStorageUri(path)) continue;  // a database server's URI is kept as written
    FUZZ_CHECK(fs::path(path).is_absolute());
    contained = contained && path.rfind(inside, 0) == 0;
  }
  for (const auto& [alias, names] : config.access) {
    FUZZ_CHECK(ff::FindAccess(config, alias) == &names);
    for (const std::string& name : names) FUZZ_CHECK(!name.empty() && name == ff::Trimmed(name));
  }
  if (contained) ff::CheckServerConfig(file.string(), config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckIni(text);
  CheckServerConfigFile(text);
  return 0;
}
