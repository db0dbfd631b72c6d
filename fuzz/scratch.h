// A scratch folder for a fuzz target's files, removed when it exits. Under
// $ZELVAN_FUZZ_SCRATCH when set (fuzz.sh removes that folder whatever way
// the targets end), else in memory (/dev/shm) where there is one: the
// engine syncs every commit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"

namespace ff::fuzz {

inline const std::filesystem::path& ScratchFolder(const char* name) {
  namespace fs = std::filesystem;
  // Never destroyed, so that it is still there for the exit handler.
  static const fs::path* folder = [name] {
    const char* given = std::getenv("ZELVAN_FUZZ_SCRATCH");
    const fs::path base = given && *given                 ? fs::path(given)
                          : access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                          : fs::temp_directory_path();
    std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchFolder(""), ignored);
    });
    return new fs::path(pattern);
  }();
  return *folder;
}

}  // namespace ff::fuzz
