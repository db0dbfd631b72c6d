/*
 * Brings a database to a requested release by one run of the upgrade chain over a short-lived
 * program folder. CarryToRelease checks the release and path, picks the steps it needs, and lets
 * TData find the database through the ini files that ProgramFolder writes. After RunUpgrade, the
 * release is read back from the database and decides between a returned result and an exception.
 */
#include "tools/carry/carry.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "data/tdata.h"
#include "ff/client/components.h"
#include "ff/engine/engine_config.h"
#include "ff/routing/locations.h"

namespace zelvan::carry {
namespace fs = std::filesystem;
namespace {

constexpr const char* kServerName = ff::CommsEngine::kDefaultServerName;
constexpr const char* kAlias = "0001";

// A temporary program folder: Vezedovo.ini for the store and a server
// configuration whose one alias names the database file. Removed with the
// object.
class ProgramFolder {
 public:
  ProgramFolder(const std::string& database, const std::string& store) {
    std::string pattern = (fs::temp_directory_path() / "zelvan-carry-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern + "/";
    Write("Vezedovo.ini", "[Vezedovo]\nServerName=ACC\nVezedovo=" + store +
                              "\nHost=127.0.0.1\nAliasName=" + kAlias + "\nProtocol=LOCAL\n");
    Write("zelvan-server.ini", "[Server]\nName=ACC\n[Aliases]\n" + std::string(kAlias) + "=" +
                                   ff::AbsoluteLocation(database) + "\n");
  }
  ~ProgramFolder() {
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& dir() const { return dir_; }

 private:
  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(dir_ + name, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + dir_ + name);
  }
  std::string dir_;
};

}  // namespace

const std::string& LastRelease() {
  // Taking back() relies on the catalogue being non-empty and ending with its highest step.
  static const std::string release = StepCatalogue().back().target;
  return release;
}

bool IsChainRelease(const std::string& release) {
  if (release == "4.00") return true;
  for (const MigrationStep& step : StepCatalogue())
    if (release == step.target) return true;
  return false;
}

CarryResult CarryToRelease(const std::string& path, const std::string& release,
                           const std::string& store) {
  if (!IsChainRelease(release))
    throw std::invalid_argument("release " + release + " is not one of 4.00 to " + LastRelease());
  if (!ff::IsStorageUri(path) && !fs::is_regular_file(path))
    throw std::runtime_error(path + " is not a file");

  std::vector<MigrationStep> steps;
  // The comparison is textual, which orders releases correctly while they share the form "4.00".
  // For "4.08", a step with source "4.00" is kept and one with source "4.08" is left out.
  for (const MigrationStep& step : StepCatalogue())
    if (std::string(step.source) < release) steps.push_back(step);

  // Declared before data, so it is destroyed after it and the ini files outlast their reader.
  ProgramFolder folder(path, store);
  std::vector<std::string> messages;
  TData data([&messages](const std::string& text) { messages.push_back(text); }, folder.dir(),
             {.configDir = folder.dir()});
  CollectingView view;
  CarryResult result;
  result.outcome = RunUpgrade(data, view, kServerName, kAlias, steps);
  result.log = view.lines;
  result.release = RereadRelease(data);
  data.ffVlastnik.Close();
  // A Completed run is not enough: it also throws when the release read back differs from the one
  // asked for.
  if (result.outcome != RunOutcome::Completed || result.release != release)
    throw std::runtime_error("the chain stopped at " + result.release + " on the way to " +
                             release + (view.lines.empty() ? "" : ": " + view.lines.back()));
  return result;
}

}  // namespace zelvan::carry
