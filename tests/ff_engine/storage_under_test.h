// The two storages an engine test runs against: a SQLite file in a scratch
// folder, or a fresh schema in the PostgreSQL cluster the test suite
// started (its URI in a file of the build folder, see tests/CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "ff/pg/pg_connection.h"

namespace ff::test {

enum class Storage { Sqlite, Postgres };

inline void PrintTo(Storage storage, std::ostream* out) {
  *out << (storage == Storage::Sqlite ? "SQLite" : "PostgreSQL");
}

inline std::string StorageName(const ::testing::TestParamInfo<Storage>& info) {
  return info.param == Storage::Sqlite ? "Sqlite" : "Postgres";
}

// The test cluster's URI; the test fails when there is none.
inline std::string TestClusterUri() {
  std::ifstream in(ZELVAN_PG_URI_FILE);
  std::string uri;
  std::getline(in, uri);
  if (uri.empty())
    ADD_FAILURE() << "no PostgreSQL test cluster: " << ZELVAN_PG_URI_FILE
                  << " is missing (ctest starts one; or scripts/pg-cluster.sh start "
                     "BUILD/pg-cluster)";
  return uri;
}

// A database that is removed with this object: a file `dir`/`name`.sqlite,
// or a schema of its own in the test cluster.
class ScratchStorage {
 public:
  ScratchStorage(Storage storage, const std::filesystem::path& dir, const std::string& name)
      : storage_(storage) {
    if (storage == Storage::Sqlite) {
      location_ = (dir / (name + ".sqlite")).string();
      return;
    }
    static std::atomic<int> counter{0};
    schema_ = "zt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" + name;
    cluster_ = TestClusterUri();
    // Without a cluster (the test has failed already) a file in the scratch
    // folder, never one the bare options would name in the working folder.
    location_ = cluster_.empty() ? (dir / (name + ".no-cluster")).string()
                                 : cluster_ + "?options=-csearch_path%3D" + schema_;
  }
  ~ScratchStorage() {
    if (schema_.empty() || cluster_.empty()) return;
    try {
      pg::Connection::Open(cluster_)->Exec("DROP SCHEMA IF EXISTS \"" + schema_ + "\" CASCADE");
    } catch (const pg::PgError&) {
    }
  }
  ScratchStorage(const ScratchStorage&) = delete;
  ScratchStorage& operator=(const ScratchStorage&) = delete;

  // The alias value: a file path or a URI.
  const std::string& location() const { return location_; }
  const std::string& schema() const { return schema_; }
  const std::string& cluster() const { return cluster_; }
  Storage storage() const { return storage_; }

 private:
  Storage storage_;
  std::string location_, schema_, cluster_;
};

}  // namespace ff::test
