// A scratch folder for a fuzz target's files, removed when it exits. In
// memory (/dev/shm) where there is one: the engine syncs every commit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"

namespace ff::fuzz {

inline const std::filesystem::path& ScratchFolder(const char* name) {
  namespace fs = std::filesystem;
  static const fs::path folder = [name] {
    std::error_code ec;
    const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchFolder(""), ignored);
    });
    return fs::path(pattern);
  }();
  return folder;
}

}  // namespace ff::fuzz
