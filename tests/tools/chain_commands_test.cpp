// zelvan-db create --release and verify, on databases carried by the chain.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/temp_folder.h"
#include "tests/tools/zelvan_db_run.h"
#include "tools/zelvan_db/existing_database.h"

namespace zelvan::testing {
namespace {

// Each test gets a fixture of its own and so a fresh folder; databases made by one test are not
// seen by another.
class ZelvanDbChain : public ::testing::Test {
 protected:
  // A new database at `release`; fails the test when zelvan-db refuses.
  std::string Create(const std::string& name, const std::string& release,
                     const std::string& store = "0001") {
    const std::string path = folder / name;
    const Outcome created =
        ZelvanDbRun({"create", path, "--release", release, "--store", store, "--rows", "3"});
    // ASSERT_EQ needs a function returning void, so this is an EXPECT: the path is returned even
    // when the creation failed, and the test goes on to fail at its next use.
    EXPECT_EQ(created.status, 0) << created.err;
    return path;
  }
  TempFolder folder;
};

// Both sides of the stop are checked: tables from earlier steps must be there, which shows the
// chain ran, and tables from later steps must not, which shows it ended at 4.17 and did not run
// on.
TEST_F(ZelvanDbChain, CreateStopsAtTheRequestedRelease) {
  std::unique_ptr<db::ExistingDatabase> db;
  ASSERT_EQ(db::ExistingDatabase::Open({.file = Create("417.db", "4.17")}, &db), ff::kOk);
  std::string release;
  std::vector<std::string> tables;
  ASSERT_EQ(db->Release(&release), ff::kOk);
  EXPECT_EQ(release, "4.17");
  ASSERT_EQ(db->Tables(&tables), ff::kOk);
  const auto has = [&](const char* table) {
    return std::find(tables.begin(), tables.end(), table) != tables.end();
  };
  for (const char* earlier : {"PBL0001", "VSP0001"}) EXPECT_TRUE(has(earlier)) << earlier;
  for (const char* later : {"ODH0001", "ODS0000", "NFA0001"}) EXPECT_FALSE(has(later)) << later;
  // The step that stamps 4.17 ran: its supplier index is there.
  ff::DataDictionary suppliers;
  ASSERT_EQ(db->Dictionary("DOD0001", &suppliers), ff::kOk);
  EXPECT_TRUE(std::any_of(suppliers.Indexes().begin(), suppliers.Indexes().end(),
                          [](const ff::IndexDescriptor& index) { return index.name == "FIR"; }));
}

TEST_F(ZelvanDbChain, VerifyPassesAFinishedDatabaseOfEitherStore) {
  for (const std::string store : {"0001", "0002"}) {
    // The file is named after its store and stays in the folder, so 0002.db from the second round
    // serves the mismatch check after the loop.
    const std::string path = Create(store + ".db", "4.45", store);
    const Outcome text = ZelvanDbRun({"verify", path});
    EXPECT_EQ(text.status, 0) << store << ": " << text.out << text.err;
    // Joining both streams also requires that nothing goes to stderr.
    EXPECT_EQ(text.out + text.err, "verified: 0 differences\n") << store;
    const Outcome json = ZelvanDbRun({"verify", path, "--json", "--store", store});
    // The first run leaves the store out and this one names it; both must reach the same verdict.
    EXPECT_EQ(json.status, 0) << store;
    EXPECT_EQ(json.out, "{\"release\":\"4.45\",\"differences\":[]}\n") << store;
  }
  // Store 0002's tables are not store 0001's.
  EXPECT_EQ(ZelvanDbRun({"verify", folder / "0002.db", "--store", "0001"}).status, 1);
}

TEST_F(ZelvanDbChain, VerifyListsWhatTheDatabaseLacks) {
  // One release short of 4.45 keeps the list small enough to compare whole: the stamp and one
  // field.
  const std::string path = Create("444.db", "4.44");
  const Outcome json = ZelvanDbRun({"verify", path, "--json"});
  EXPECT_EQ(json.status, 1) << json.err;
  // The stamp is there with another value, so "found" carries "4.44"; the field is absent, so
  // "found" is null. Differences give status 1, against 0 for a match.
  EXPECT_EQ(json.out,
            "{\"release\":\"4.44\",\"differences\":["
            "{\"table\":\"VLA0000\",\"field\":\"VLA_VER\",\"expected\":\"4.45\",\"found\":\"4.44\"},"
            "{\"table\":\"FAL0001\",\"field\":\"HLA_TYP\",\"expected\":\"HLA_TYP String 1\","
            "\"found\":null}]}\n");
  const Outcome text = ZelvanDbRun({"verify", path});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_EQ(text.out,
            "VLA_VER reads \"4.44\", expected \"4.45\"\n"
            "FAL0001: field missing: HLA_TYP String 1\n"
            "verified: 2 differences\n");

  // A 4.00 database lacks tables, fields and indexes, and has an index the
  // chain redefines in its old form.
  const Outcome start = ZelvanDbRun({"verify", Create("400.db", "4.00")});
  EXPECT_EQ(start.status, 1) << start.err;
  // Only sample lines are searched for, in no fixed order, since a 4.00 database differs in far
  // more places. The closing newline pins the end of each line. KOD exists in both forms but lacks
  // SLS_ODP between SLS_ODB and SLS_SKU, so it is reported as changed, with both definitions,
  // rather than missing.
  for (const char* line :
       {"NFA0001: table missing\n", "SOR0001: field missing: SOR_PBL Double 0\n",
        "SOR0001: index missing: POZ \"dle sor_poz\" keys SOR_POZ duplicates ascending "
        "case-insensitive\n",
        "SLS0000: index is KOD \" dle odb,sku,cen\" keys SLS_ODB,SLS_SKU,SLS_CEN duplicates "
        "ascending case-insensitive, expected KOD \" dle odb,odp,sku,cen\" keys "
        "SLS_ODB,SLS_ODP,SLS_SKU,SLS_CEN duplicates ascending case-insensitive\n"})
    EXPECT_NE(start.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace zelvan::testing
