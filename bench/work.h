// What every benchmark shares besides measuring: its command line (--help,
// usage errors with status 2), a work folder of its own, fresh copies.
#pragma once

#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

// A row count argument, 1 to 100,000,000, with its default shown.
inline void AddRows(CLI::App& app, const std::string& name, std::int64_t& rows,
                    const std::string& what) {
  app.add_option(name, rows, what)
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{100'000'000}));
}

// --rounds N, 1 to 100, with its default shown.
inline void AddRounds(CLI::App& app, int& rounds, const std::string& what) {
  app.add_option("--rounds", rounds, what)->capture_default_str()->check(CLI::Range(1, 100));
}

// A fresh copy of the database file `from` at `to`, without the log and
// shared-memory files an earlier run left beside `to`.
inline void CopyDatabase(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(to.string() + suffix);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Adds the last argument, FOLDER, and parses the command line: --help
// prints the usage and exits 0, a usage error prints it and exits 2.
// Returns FOLDER (empty when not given).
inline std::string ParseOrExit(CLI::App& app, int argc, char** argv) {
  std::string folder;
  app.add_option("FOLDER", folder,
                 "Where to make the work folder " + app.get_name() +
                     "-XXXXXX (default: the temporary folder)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::exit(app.exit(e) == 0 ? 0 : 2);
  }
  return folder;
}

// A new folder NAME-XXXXXX inside `parent` (the system's temporary folder
// when empty, created when missing). Only this folder is ever removed:
// `parent` and whatever else it holds stay as they are.
class WorkFolder {
 public:
  WorkFolder(std::string parent, const std::string& name) {
    if (parent.empty()) parent = std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(parent);
    std::string pattern = (std::filesystem::path(parent) / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + parent);
    path_ = pattern;
  }
  // Removes the folder with its contents unless kept.
  ~WorkFolder() {
    std::error_code ignored;
    if (!keep_) std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Leaves the folder in place (for files worth reading afterwards).
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace bench
