// The press's check and a copy walk the file through a small page cache,
// and the connection has its usual cache back afterwards, also after a
// check that found damage: the steps' index builds sort in as much memory
// as that cache allows.
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ff/sqlite/copies.h"
#include "ff/sqlite/integrity.h"
#include "ff/sqlite/store.h"

namespace ff::test {
namespace {

namespace fs = std::filesystem;

int CacheSize(Store& store) { return store.db().execAndGet("PRAGMA cache_size").getInt(); }

TEST(WalkingCacheTest, AStoreKeepsItsCacheThroughTheChecksAndACopy) {
  std::string dir = (fs::temp_directory_path() / "walking-cache-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/db.zdb";
  ASSERT_EQ(Store::Create(path), kOk);
  {
    std::shared_ptr<Store> store;
    ASSERT_EQ(Store::Open(path, ServeClaim::Shared, &store), kOk);
    store->db().exec(
        "CREATE TABLE t(a TEXT); INSERT INTO t VALUES ('x'); CREATE INDEX t_a ON t(a);"
        "CREATE TABLE e(a TEXT); CREATE INDEX e_a ON e(a)");
    const int usual = CacheSize(*store);
    ASSERT_NE(usual, -512);

    EXPECT_EQ(CheckStoreIntegrity(*store, IntegrityDepth::Press), "");
    EXPECT_EQ(CacheSize(*store), usual) << "after a clean check";
    std::shared_ptr<Store> copy;
    ASSERT_EQ(SnapshotStore(*store, &copy), kOk);
    EXPECT_EQ(CacheSize(*store), usual) << "after a copy";

    // t's index now roots in e's empty tree, and its own pages are lost.
    store->db().exec("PRAGMA writable_schema = ON");
    store->db().exec(
        "UPDATE sqlite_schema SET rootpage = (SELECT rootpage FROM sqlite_schema WHERE name = "
        "'e_a') WHERE name = 't_a'; DELETE FROM sqlite_schema WHERE name = 'e_a'");
    store->db().exec("PRAGMA writable_schema = RESET");
    EXPECT_NE(CheckStoreIntegrity(*store, IntegrityDepth::Press), "");
    EXPECT_EQ(CacheSize(*store), usual) << "after a check that found damage";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ff::test
