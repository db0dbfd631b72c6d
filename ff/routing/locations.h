// Where an alias's value points: a PostgreSQL database (a libpq URI) or a
// database file. The router picks the storage by it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ff {

// An alias value naming a PostgreSQL database rather than a file.
inline bool IsStorageUri(std::string_view value) {
  return value.starts_with("postgresql://") || value.starts_with("postgres://");
}

// `location` for an alias written by a program: a URI as written, a
// file's path made absolute.
inline std::string AbsoluteLocation(const std::string& location) {
  return IsStorageUri(location) ? location : std::filesystem::absolute(location).string();
}

}  // namespace ff
