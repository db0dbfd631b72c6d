// The client components over TCP/IP end to end: create, append, browse,
// locate, edit, restructure with progress, and a server that goes away.
#include "ff/client/components.h"

#include "ff/dictionary/result.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

constexpr int kRows = 300;  // more than one read batch of the table component

class ComponentsTest : public NetTest {
 protected:
  // Nothing is opened here: the first call a test makes on the database has to bring up the
  // connection by itself.
  void SetUp() override {
    StartServer();
    engine.SetProtocol(Protocol::TcpIp);
    engine.SetServerName(ServerName());
    database.SetAliasName("0001");
  }
  void TearDown() override { engine.Close(); }

  // Key fields count from 0, so the unique index KAV covers SOR_KAV.
  static DataDictionary Assortment() {
    DataDictionary dict(8192);
    dict.AddField({"SOR_KAV", FieldType::String, 6, true});
    dict.AddField({"SOR_NAC", FieldType::String, 30});
    dict.AddField({"SOR_PC1", FieldType::Double});
    dict.AddField({"SOR_SKL", FieldType::Boolean});
    dict.AddField({"SOR_PPO", FieldType::Date});
    dict.AddIndex({.name = "KAV", .keyFields = {0}, .unique = true});
    return dict;
  }

  // Each component takes a pointer to the one before it, so the order of declaration matters:
  // parents are constructed first and destroyed last.
  CommsEngine engine{"CE"};
  Session session{&engine, "SE"};
  Database database{&session, "DA"};
  Table table{&database, "SOR0001"};
};

TEST_F(ComponentsTest, UpgradeLikeWorkThroughTheComponents) {
  ASSERT_EQ(database.CreateTable("SOR0001", Assortment()), kOk);
  table.Open();
  for (int i = 0; i < kRows; ++i) {
    table.Append();
    table.FieldByName("SOR_KAV").SetAsString("K" + std::to_string(i));
    table.FieldByName("SOR_NAC").SetAsString("Zboží č. " + std::to_string(i));
    // A quarter is exact in binary, which lets the browse below compare with plain equality.
    table.FieldByName("SOR_PC1").SetAsFloat(i + 0.25);
    table.FieldByName("SOR_SKL").SetAsBoolean(i % 2 == 0);
    table.FieldByName("SOR_PPO").SetAsString("01.02.2003");
    table.Post();
  }
  int seen = 0;
  // Rows have to come back in the order they were posted; sorted by SOR_KAV, K10 would come before
  // K2.
  for (table.First(); !table.Eof(); table.Next(), ++seen) {
    ASSERT_EQ(table.FieldByName("SOR_KAV").AsString(), "K" + std::to_string(seen));
    ASSERT_EQ(table.FieldByName("SOR_PC1").AsFloat(), seen + 0.25);
    ASSERT_EQ(table.FieldByName("SOR_SKL").AsBoolean(), seen % 2 == 0);
  }
  EXPECT_EQ(seen, kRows);

  // The search text differs from the stored one in the case of Ž, Í and Č too, so folding ASCII
  // letters alone would not find it. Rows 290 to 299 begin with the same text, but row 29 comes
  // before them.
  ASSERT_TRUE(table.Locate("SOR_NAC", std::string("ZBOŽÍ Č. 29"), {true, true}));
  EXPECT_EQ(table.FieldByName("SOR_KAV").AsString(), "K29");
  table.Edit();
  table.FieldByName("SOR_NAC").SetAsString("přejmenováno");
  table.Post();
  EXPECT_FALSE(table.Locate("SOR_KAV", std::string("nothing"), {}));
  // Each field is paired with itself, as in SOR_KAV=SOR_KAV. The list is built before SOR_NEW
  // exists, so that field has no source and is null after the restructure.
  std::vector<std::string> fieldMap;
  for (int i = 0; i < table.FieldCount(); ++i)
    fieldMap.push_back(table.FieldAt(i).Name() + "=" + table.FieldAt(i).Name());
  table.Close();

  std::string stream;
  ASSERT_EQ(database.GetDictionary("SOR0001", &stream), kOk);
  DataDictionary wider = DataDictionary::Decode(stream);
  wider.AddField({"SOR_NEW", FieldType::Int32});
  TaskId task = -1;
  // kOk here means only that the task was started; its own result arrives with the last status.
  ASSERT_EQ(database.RestructureTable("SOR0001", wider, fieldMap, &task), kOk);
  bool finished = false;
  TaskStatus status;
  std::vector<int> percents;
  // The body runs at least once, so percents has a last entry, taken from the same status that
  // reported the end. Repeated percentages still count as sorted.
  while (!finished) {
    ASSERT_EQ(session.GetTaskStatus(task, &finished, &status), kOk);
    percents.push_back(status.percentDone);
  }
  EXPECT_EQ(status.result, kOk);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);

  table.Open();
  EXPECT_EQ(table.FieldCount(), 6);
  ASSERT_TRUE(table.Locate("SOR_KAV", std::string("K29"), {}));
  EXPECT_EQ(table.FieldByName("SOR_NAC").AsString(), "přejmenováno");
  EXPECT_EQ(table.FieldByName("SOR_PPO").AsString(), "01.02.2003");
  EXPECT_TRUE(table.FieldByName("SOR_NEW").IsNull());

  // Deactivation keeps the server session for the next activation; only
  // Disconnect ends it.
  engine.Close();
  engine.Open();
  EXPECT_EQ(ServerLog().find("disconnected"), std::string::npos) << ServerLog();
  engine.Disconnect();
  EXPECT_TRUE(LogShows(R"(^\S+ INFO disconnected )")) << ServerLog();
}

TEST_F(ComponentsTest, AServerThatGoesAwayRaisesNotConnected) {
  ASSERT_EQ(database.CreateTable("SOR0001", Assortment()), kOk);
  table.Open();
  server().Kill();
  // Append and the assignment stand outside the try block because they must succeed without the
  // server; only Post is expected to raise.
  table.Append();
  table.FieldByName("SOR_KAV").SetAsString("K1");
  try {
    table.Post();
    ADD_FAILURE() << "posted to a server that is gone";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), kErrNotConnected) << e.what();
  }
}

}  // namespace
}  // namespace ff::net_test
