// zelvan-db on a PostgreSQL database: every command that takes a file
// takes a URI and answers as it does for a file holding the same sample.
#include <gtest/gtest.h>

#include "tests/ff_engine/storage_under_test.h"
#include "tests/tools/temp_folder.h"
#include "tests/tools/zelvan_db_run.h"

namespace zelvan::testing {
namespace {

using ff::test::ScratchStorage;
using ff::test::Storage;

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

  for (const std::string& where : {file, uri}) {
    const Outcome created = ZelvanDbRun({"create", where, "--rows", "20"});
    ASSERT_EQ(created.status, 0) << created.err;
  }
  const Outcome again = ZelvanDbRun({"create", uri, "--rows", "20"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("holds a Zelvan database already"), std::string::npos) << again.err;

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
    EXPECT_EQ(Replaced(got.out, uri, file), expected.out) << command[0];
    if (command[0] != "history") {  // no press yet: an empty history
      EXPECT_FALSE(got.out.empty()) << command[0];
    }
  }
}

}  // namespace
}  // namespace zelvan::testing
