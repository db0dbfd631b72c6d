// Activation orders, connection refusals and the schema calls of the
// database and session components.
#include <gmock/gmock.h>

#include "tests/ff_client/client_fixture.h"

namespace ff::testing {
namespace {

std::string Release(Table& owner) { return owner.FieldByName("VLA_VER").AsString(); }

// Opening a table activates engine, session and database on the way, and closing the engine takes
// them all down together with both tables. The second Open needs no preparation, as it brings the
// chain up again.
TEST_F(ClientTest, OpeningATableBringsUpItsChainAndEngineOffClosesEverything) {
  Table owner(&database, "VLA0000");
  Table other(&database, "VLA0000");
  owner.Open();
  other.Open();
  EXPECT_TRUE(engine.Active() && session.Active() && database.Active() && owner.Active());
  EXPECT_EQ(Release(owner), "4.00");

  engine.Close();
  EXPECT_FALSE(session.Active() || database.Active() || owner.Active() || other.Active());
  // Closing empties the field list as well, so a field has to be looked up again after the next
  // Open, as Release does.
  EXPECT_EQ(owner.FieldCount(), 0);

  owner.Open();
  EXPECT_EQ(Release(owner), "4.00");
}

// The upgrade's own orders: the start of a run, a re-read, and a stamp.
TEST_F(ClientTest, UpgradeActivationOrdersWork) {
  Table owner(&database, "VLA0000");
  engine.Close();
  // Name and alias are set while the engine is closed, because new values wait for the next
  // activation.
  engine.SetServerName("ACC@127.0.0.1");
  database.SetAliasName("0001");
  engine.Open();
  session.Open();
  engine.Close();
  EXPECT_FALSE(session.Active());
  owner.Open();
  EXPECT_EQ(Release(owner), "4.00");
  owner.Close();
  owner.Open();

  database.Close();
  engine.Close();
  engine.Open();
  database.Open();
  EXPECT_TRUE(session.Active());
  owner.Close();
  owner.Open();
  // The new value is set between Edit and Post. Reading it after a Close and Open shows that it
  // was stored, not just held by the open table.
  owner.Edit();
  owner.FieldByName("VLA_VER").SetAsString("4.01");
  owner.Post();
  owner.Close();

  owner.Open();
  EXPECT_EQ(Release(owner), "4.01");
  EXPECT_EQ(owner.FieldByName("VLA_NAZ").AsString(), "one");
  EXPECT_EQ(Rows("0001", "VLA0000").size(), 1u);
}

TEST_F(ClientTest, WrongServerNameAliasOrConfigurationIsRefused) {
  struct Case {
    std::string serverName, alias, configSubdir;
    int code;
    std::string mention;
  };
  // The server name needs both parts in exact capitals, and the alias is not trimmed, so "0001 "
  // is unknown. The alias "gone" fails with kErrCannotOpen instead, a different code from that of
  // an unknown alias.
  const Case cases[] = {
      {"XYZ@localhost", "0001", "", kErrServerName, "XYZ@localhost"},
      {"acc@localhost", "0001", "", kErrServerName, "acc@localhost"},
      {"ACC", "0001", "", kErrServerName, "ACC"},
      {"@localhost", "0001", "", kErrServerName, "@localhost"},
      {"ACC@localhost", "0003", "", kErrNoSuchAlias, "0003"},
      {"ACC@localhost", "0001 ", "", kErrNoSuchAlias, "0001 "},
      {"ACC@localhost", "gone", "", kErrCannotOpen, "gone"},
      {"ACC@localhost", "0001", "/nowhere", kErrConfig, "nowhere"},
  };
  Table owner(&database, "VLA0000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverName + " / " + c.alias);
    // With the engine still active the new settings would not take effect, and the case would test
    // the old ones.
    engine.Close();
    engine.SetServerName(c.serverName);
    database.SetAliasName(c.alias);
    engine.SetOptions({.configDir = dir_ + c.configSubdir});
    ExpectError([&] { owner.Open(); }, c.code, c.mention);
    EXPECT_FALSE(owner.Active() || database.Active());
  }
  engine.SetOptions({.configDir = dir_});
}

// Closing the table alone keeps the database on alias 0001, so the release still reads 4.00; after
// database.Close alias 0002 gives 4.20. The server name likewise waits until the engine is closed.
TEST_F(ClientTest, NewServerNameAndAliasTakeEffectAtNextActivation) {
  Table owner(&database, "VLA0000");
  owner.Open();
  database.SetAliasName("0002");
  owner.Close();
  owner.Open();
  EXPECT_EQ(Release(owner), "4.00");
  database.Close();
  owner.Open();
  EXPECT_EQ(Release(owner), "4.20");

  engine.SetServerName("XYZ@localhost");
  owner.Close();
  owner.Open();
  EXPECT_EQ(Release(owner), "4.20");
  engine.Close();
  ExpectError([&] { owner.Open(); }, kErrServerName, "XYZ@localhost");
}

// These calls report failure by result code where opening a table raises an error, and even the
// failing GetDictionary brings the chain up.
TEST_F(ClientTest, SchemaCallsActivateAndReturnResultCodes) {
  std::string stream;
  EXPECT_EQ(database.GetDictionary("NOPE0000", &stream), kErrNoSuchTable);
  EXPECT_TRUE(database.Active() && session.Active() && engine.Active());

  DataDictionary dictionary;
  dictionary.AddField({"TST_A", FieldType::String, 4});
  EXPECT_EQ(database.CreateTable("TST0000", dictionary), kOk);
  ASSERT_EQ(database.GetDictionary("tst0000", &stream), kOk);
  EXPECT_TRUE(DataDictionary::Decode(stream).SameLayout(dictionary));

  // The session answers the status of a restructure after the engine came back.
  dictionary.AddField({"TST_B", FieldType::Int32});
  engine.Close();
  TaskId task = -1;
  ASSERT_EQ(database.RestructureTable("TST0000", dictionary, {"TST_A=TST_A"}, &task), kOk);
  // The end of the task has to be polled. The assertion in the loop leaves the test at the first
  // bad code, so a failing query can't keep it running.
  bool finished = false;
  TaskStatus status;
  while (!finished) ASSERT_EQ(session.GetTaskStatus(task, &finished, &status), kOk);
  EXPECT_EQ(status.percentDone, 100);
  EXPECT_EQ(status.result, kOk);

  Table table(&database, "TST0000");
  table.Open();
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.FieldAt(1).Name(), "TST_B");
  // An id far beyond the one handed out must be refused as well, not reported as finished.
  EXPECT_NE(session.GetTaskStatus(task + 1000, &finished, &status), kOk);
}

}  // namespace
}  // namespace ff::testing
