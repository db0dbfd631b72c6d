// Table components: field lists, navigation, posting and locating.
#include <gmock/gmock.h>

#include "tests/ff_client/client_fixture.h"

namespace ff::testing {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> FieldNames(Table& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.FieldCount(); ++i) names.push_back(table.FieldAt(i).Name());
  return names;
}

class RightsTest : public ClientTest {
 protected:
  RightsTest() {
    CreateTable("0001", "URT0000",
                {{"URT_KOD", FieldType::String, 4, true},
                 {"URT_NAC", FieldType::String, 40},
                 {"URT_GRP", FieldType::String, 3}},
                {{"KOD", "", {0}, kUnique}});
    InsertRows("0001", "URT0000", {"URT_KOD", "URT_NAC"},
               {{std::string("044"), std::string("first")},
                {std::string("ABCD"), std::string("second")},
                {std::string("abx"), std::string("third")},
                {std::string("ab"), std::string("fourth")}});
  }
  std::string Code() { return rights.FieldByName("URT_KOD").AsString(); }

  Table rights{&database, "URT0000"};
};

TEST_F(ClientTest, PersistentFieldsAreExactlyTheFieldListInTheirOrder) {
  CreateTable("0001", "EXP0001",
              {{"POS_HLA", FieldType::String, 7},
               {"POS_XXX", FieldType::String, 7},
               {"POS_KOD", FieldType::String, 3},
               {"POS_POC", FieldType::Date}});
  InsertRows("0001", "EXP0001", {"POS_HLA", "POS_XXX", "POS_KOD", "POS_POC"},
             {{std::string("H1"), std::string("X1"), std::string("K1"), std::string("2024-03-05")}});

  Table branches(&database, "EXP0001");
  branches.AddPersistentField("POS_KOD", FieldType::String, 3, "ID Pob.");
  branches.AddPersistentField("POS_HLA", FieldType::String, 7);
  branches.AddPersistentField("POS_POC", FieldType::Date, 0, "Zadano");
  branches.Open();
  EXPECT_THAT(FieldNames(branches), ElementsAre("POS_KOD", "POS_HLA", "POS_POC"));
  EXPECT_EQ(branches.FieldAt(0).DisplayLabel(), "ID Pob.");
  EXPECT_EQ(branches.FieldAt(1).DisplayLabel(), "POS_HLA");
  EXPECT_EQ(branches.FieldAt(0).AsString(), "K1");
  EXPECT_EQ(branches.FieldAt(2).AsString(), "05.03.2024");
  EXPECT_EQ(branches.FindField("POS_XXX"), nullptr);

  // Writing through them reaches the table's own columns.
  branches.Append();
  branches.FieldByName("POS_KOD").SetAsString("K2");
  branches.FieldByName("POS_HLA").SetAsString("H2");
  branches.Post();
  const auto rows = Rows("0001", "EXP0001");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].values[0], Value(std::string("H2")));
  EXPECT_TRUE(IsNull(rows[1].values[1]));
  EXPECT_EQ(rows[1].values[2], Value(std::string("K2")));
  branches.Close();
  EXPECT_EQ(branches.FieldCount(), 3);

  for (const char* missing : {"POS_ZZZ", "pos_hla"}) {
    Table lacking(&database, "EXP0001");
    lacking.AddPersistentField("POS_KOD", FieldType::String, 3);
    lacking.AddPersistentField(missing, FieldType::String, 7);
    ExpectError([&] { lacking.Open(); }, kErrNoSuchField, missing);
    EXPECT_FALSE(lacking.Active());
  }
}

TEST_F(ClientTest, TableNamesMatchInAnyCaseFieldNamesOnlyExactly) {
  Table owner(&database, "vla0000");
  owner.Open();
  EXPECT_THAT(FieldNames(owner), ElementsAre("VLA_VER", "VLA_NAZ"));
  EXPECT_EQ(owner.FindField("vla_ver"), nullptr);
  ExpectError([&] { owner.FieldByName("vla_ver"); }, kErrNoSuchField, "vla_ver");
  ExpectError([&] { owner.SetTableName("SOR0001"); }, kErrInvalidState, "vla0000");

  Table missing(&database, "NOPE0000");
  ExpectError([&] { missing.Open(); }, kErrNoSuchTable, "NOPE0000");
}

TEST_F(ClientTest, NavigationReadsEveryRowInOrderAcrossBatches) {
  CreateTable("0001", "NUM0000", {{"NUM_N", FieldType::Int32}});
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 600; ++i) rows.push_back({Value(std::int64_t{i})});
  InsertRows("0001", "NUM0000", {"NUM_N"}, rows);

  Table numbers(&database, "NUM0000");
  numbers.Open();
  std::int64_t expected = 0;
  for (; !numbers.Eof(); numbers.Next()) ASSERT_EQ(numbers.FieldAt(0).AsInteger(), expected++);
  EXPECT_EQ(expected, 600);
  EXPECT_EQ(numbers.FieldAt(0).AsInteger(), 599);  // Eof stays on the last row
  numbers.First();
  EXPECT_EQ(numbers.FieldAt(0).AsInteger(), 0);

  CreateTable("0001", "NIL0000", {{"NIL_A", FieldType::String, 3}});
  Table empty(&database, "NIL0000");
  empty.Open();
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.FieldAt(0).AsString(), "");
  ExpectError([&] { empty.Edit(); }, kErrNoCurrentRow, "NIL0000");
}

TEST_F(RightsTest, RefusedPostRaisesAndWritesNothing) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    int code;
  };
  const Case cases[] = {
      {{{"URT_NAC", "no code"}}, kErrRequired},
      {{{"URT_KOD", "044"}}, kErrUnique},
      {{{"URT_KOD", "abcd"}}, kErrUnique},
      {{{"URT_KOD", "ABCDE"}}, kErrTooLong},
  };
  rights.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values[0].second);
    rights.Append();
    for (const auto& [field, text] : c.values) rights.FieldByName(field).SetAsString(text);
    ExpectError([&] { rights.Post(); }, c.code, "URT0000");
    rights.Cancel();
    EXPECT_EQ(Rows("0001", "URT0000").size(), 4u);
  }

  rights.First();
  rights.Next();
  rights.Edit();
  rights.FieldByName("URT_KOD").SetAsString("044");
  ExpectError([&] { rights.Post(); }, kErrUnique, "URT0000");
  rights.Cancel();
  EXPECT_EQ(Rows("0001", "URT0000")[1].values[0], Value(std::string("ABCD")));
}

TEST_F(RightsTest, PostLeavesThePostedRowCurrentAndWritesOnlyChangedFields) {
  rights.Open();
  rights.Append();
  rights.FieldByName("URT_KOD").SetAsString("045");
  rights.FieldByName("URT_NAC").SetAsString("Trailing blanks  ");
  rights.Post();
  EXPECT_EQ(Code(), "045");
  EXPECT_EQ(rights.FieldByName("URT_NAC").AsString(), "Trailing blanks  ");
  rights.Next();
  EXPECT_TRUE(rights.Eof());

  // Another component changes a field of the first row meanwhile; an edit of
  // a different field must not put the old value back.
  rights.First();
  Table other(&database, "URT0000");
  other.Open();
  other.Edit();
  other.FieldByName("URT_NAC").SetAsString("changed elsewhere");
  other.Post();
  rights.Edit();
  rights.FieldByName("URT_GRP").SetAsString("001");
  rights.Post();
  EXPECT_EQ(rights.FieldByName("URT_NAC").AsString(), "changed elsewhere");
  EXPECT_EQ(rights.FieldByName("URT_GRP").AsString(), "001");
}

TEST_F(ClientTest, AutoIncIsNumberedByTheEngineAndReadBackAfterPost) {
  CreateTable("0001", "AUT0000", {{"AUT_ID", FieldType::AutoInc}, {"AUT_T", FieldType::String, 5}});
  Table table(&database, "AUT0000");
  table.Open();
  std::vector<std::int64_t> ids;
  for (const char* text : {"a", "b"}) {
    table.Append();
    table.FieldByName("AUT_T").SetAsString(text);
    table.Post();
    ids.push_back(table.FieldByName("AUT_ID").AsInteger());
    EXPECT_EQ(table.FieldByName("AUT_T").AsString(), text);
  }
  EXPECT_GT(ids[0], 0);
  EXPECT_NE(ids[0], ids[1]);
}

TEST_F(RightsTest, LocateMovesToTheFirstMatchingRow) {
  struct Case {
    std::string key;
    bool caseInsensitive, partialKey;
    std::string found;  // empty: not found, position kept
  };
  const Case cases[] = {
      {"ab", true, true, "ABCD"},  {"ab", false, true, "abx"}, {"ab", false, false, "ab"},
      {"abcd", true, false, "ABCD"}, {"AB", false, false, ""}, {"zz", true, true, ""},
  };
  rights.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    rights.First();
    const bool found = rights.Locate("URT_KOD", Value(c.key), {c.caseInsensitive, c.partialKey});
    EXPECT_EQ(found, !c.found.empty());
    EXPECT_EQ(Code(), c.found.empty() ? "044" : c.found);
  }
  ASSERT_TRUE(rights.Locate("URT_KOD", Value(std::string("abcd")), {true, false}));
  rights.Next();
  EXPECT_EQ(Code(), "abx");
  ExpectError([&] { rights.Locate("urt_kod", Value(std::string("044")), {}); }, kErrNoSuchField,
              "urt_kod");
}

}  // namespace
}  // namespace ff::testing
