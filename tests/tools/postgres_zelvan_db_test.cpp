// zelvan-db on a PostgreSQL database: every command that takes a file
// takes a URI and answers as it does for a file holding the same sample.
#include <gtest/gtest.h>

#include "ff/dictionary/result.h"
#include "ff/engine/lock_file.h"
#include "tests/ff_engine/storage_under_test.h"
#include "tests/tools/temp_folder.h"
#include "tests/tools/zelvan_db_run.h"
#include "tools/sample/database_file.h"

namespace zelvan::testing {
namespace {

using ff::test::ScratchStorage;
using ff::test::Storage;

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again: "aa" with "a" turned into "aa" gives "aaaa" and stops. `from` must not be empty, as an
// empty text matches at every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST(PostgresZelvanDb, EveryCommandAnswersAsForAFileWithTheSameSample) {
  TempFolder folder;
  const std::string file = folder / "sample.db";
  ScratchStorage schema(Storage::Postgres, folder / "", "zelvan_db");
  const std::string uri = schema.location();

  // The same arguments for both places give the same sample, which the comparisons below depend
  // on.
  for (const std::string& where : {file, uri}) {
    const Outcome created = ZelvanDbRun({"create", where, "--rows", "20"});
    ASSERT_EQ(created.status, 0) << created.err;
  }
  // Without --force a second create on the same schema must be refused with status 2.
  const Outcome again = ZelvanDbRun({"create", uri, "--rows", "20"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("holds a Zelvan database already"), std::string::npos) << again.err;

  // "DB" marks where the location goes. std::replace swaps whole arguments equal to it, so the
  // other words of a command stay as they are.
  const std::vector<std::vector<std::string>> commands = {
      {"info", "DB"},          {"info", "DB", "--json"},   {"schema", "DB", "urt0000"},
      {"rows", "DB", "SOR0001"}, {"verify", "DB"},         {"history", "DB"},
      {"status", "DB"},
  };
  for (std::vector<std::string> command : commands) {
    std::vector<std::string> onFile = command, onUri = command;
    std::replace(onFile.begin(), onFile.end(), std::string("DB"), file);
    std::replace(onUri.begin(), onUri.end(), std::string("DB"), uri);
    const Outcome expected = ZelvanDbRun(onFile), got = ZelvanDbRun(onUri);
    EXPECT_EQ(got.status, expected.status) << command[0] << ": " << got.err;
    // Output that names its database shows the URI in one run and the path in the other; putting
    // the path in for the URI leaves only real differences.
    EXPECT_EQ(Replaced(got.out, uri, file), expected.out) << command[0];
    // Two empty outputs would compare equal, so the commands that must print something are checked
    // for it.
    if (command[0] != "history") {  // no press yet: an empty history
      EXPECT_FALSE(got.out.empty()) << command[0];
    }
  }
}

// create --force replaces the Zelvan tables of the URI's schema, as it
// replaces a file, and leaves the schema's other tables alone; refused,
// changing nothing, while a press holds the database.
TEST(PostgresZelvanDb, CreateForceReplacesTheZelvanTablesOfTheSchemaOnly) {
  TempFolder folder;
  ScratchStorage schema(Storage::Postgres, folder / "", "zelvan_force");
  const std::string uri = schema.location();
  ASSERT_EQ(ZelvanDbRun({"create", uri, "--rows", "20", "--release", "4.03"}).status, 0);
  // A plain connection beside zelvan-db puts an unrelated table into the same schema, to be looked
  // at again at the end.
  const auto other = ff::pg::Connection::Open(schema.cluster());
  const std::string notes = "\"" + schema.schema() + "\".notes";
  other->Exec("CREATE TABLE " + notes + "(line text)");
  other->Exec("INSERT INTO " + notes + " VALUES ('kept')");
  // Taken before the refused attempt and compared after it, to show that the refusal changed
  // nothing.
  const std::string pressed = ZelvanDbRun({"info", uri}).out + ZelvanDbRun({"history", uri}).out;
  {
    // The hold is confined to this block: `press` is destroyed at its end, before the --force run
    // below that has to succeed.
    sample::DatabaseFile press(uri);
    ff::PressHolder holder;
    ASSERT_EQ(press.service().HoldPress(press.id(), ff::ThisProcess(), &holder), ff::kOk);
    const Outcome held = ZelvanDbRun({"create", uri, "--rows", "5", "--force"});
    EXPECT_EQ(held.status, 2);
    EXPECT_EQ(held.err, "zelvan-db: " + uri + " is held by a press; nothing replaced\n");
  }
  EXPECT_EQ(ZelvanDbRun({"info", uri}).out + ZelvanDbRun({"history", uri}).out, pressed);

  const Outcome replaced = ZelvanDbRun({"create", uri, "--rows", "5", "--force"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  const std::string file = folder / "same.db";
  ASSERT_EQ(ZelvanDbRun({"create", file, "--rows", "5"}).status, 0);
  // The database had 20 rows at release 4.03. Matching a new file made with 5 rows and no
  // --release shows that neither the old rows nor the old release survived.
  EXPECT_EQ(ZelvanDbRun({"info", uri}).out, ZelvanDbRun({"info", file}).out);
  EXPECT_EQ(ZelvanDbRun({"history", uri}).out, "");
  // The row in `notes` is still there, so the schema was not dropped and made anew.
  EXPECT_EQ(other->Exec("SELECT line FROM " + notes).Text(0, 0), "kept");
}

}  // namespace
}  // namespace zelvan::testing
