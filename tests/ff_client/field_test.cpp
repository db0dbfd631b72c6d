// Field access by type: the text forms, the stored forms and refusals.
#include <gmock/gmock.h>

#include "tests/ff_client/client_fixture.h"

namespace ff::testing {
namespace {

class FieldTest : public ClientTest {
 protected:
  FieldTest() {
    CreateTable("0001", "TYP0000",
                {{"T_B", FieldType::Boolean},
                 {"T_I", FieldType::Int16, 3},
                 {"T_L", FieldType::Int32},
                 {"T_D", FieldType::Double},
                 {"T_DT", FieldType::Date},
                 {"T_TS", FieldType::DateTime},
                 {"T_S", FieldType::String, 10},
                 {"T_M", FieldType::Memo}});
    table.Open();
  }
  int Position(const std::string& field) {
    for (int i = 0; i < table.FieldCount(); ++i)
      if (table.FieldAt(i).Name() == field) return i;
    return -1;
  }

  Table table{&database, "TYP0000"};
};

TEST_F(FieldTest, TextIsStoredInTheEnginesFormAndShownInTheClients) {
  struct Case {
    std::string field, text, shown;
    Value stored;
  };
  const Case cases[] = {
      {"T_B", "True", "True", true},
      {"T_B", "false", "False", false},
      {"T_I", "-42", "-42", std::int64_t{-42}},
      {"T_L", " 70000", "70000", std::int64_t{70000}},
      {"T_D", "1.5", "1.5", 1.5},
      {"T_D", "0.1", "0.1", 0.1},
      {"T_DT", "01.02.2024", "01.02.2024", std::string("2024-02-01")},
      {"T_DT", "2024-02-29", "29.02.2024", std::string("2024-02-29")},
      {"T_DT", "1.2.2024", "01.02.2024", std::string("2024-02-01")},
      {"T_TS", "01.02.2024 10:20:30", "01.02.2024 10:20:30", std::string("2024-02-01T10:20:30")},
      {"T_S", " a b  ", " a b  ", std::string(" a b  ")},
      {"T_M", "Čeština", "Čeština", std::string("Čeština")},
      {"T_I", "", "", Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " " + c.text);
    table.Append();
    table.FieldByName(c.field).SetAsString(c.text);
    table.Post();
    EXPECT_EQ(table.FieldByName(c.field).AsString(), c.shown);
    EXPECT_EQ(Rows("0001", "TYP0000").back().values.at(Position(c.field)), c.stored);
  }
}

TEST_F(FieldTest, TypedAccessConvertsOrRefuses) {
  table.Append();
  table.FieldByName("T_D").SetAsInteger(3);
  table.FieldByName("T_S").SetAsBoolean(true);
  table.FieldByName("T_L").SetAsString("12");
  table.FieldByName("T_I").SetAsFloat(2.6);
  table.Post();
  EXPECT_EQ(table.FieldByName("T_D").AsString(), "3");
  EXPECT_EQ(table.FieldByName("T_S").AsString(), "True");
  EXPECT_TRUE(table.FieldByName("T_S").AsBoolean());
  EXPECT_EQ(table.FieldByName("T_L").AsFloat(), 12.0);
  EXPECT_EQ(table.FieldByName("T_I").AsInteger(), 3);
  EXPECT_TRUE(table.FieldByName("T_B").IsNull());
  EXPECT_FALSE(table.FieldByName("T_B").AsBoolean());
  ExpectError([&] { table.FieldByName("T_S").SetAsString("x"); }, kErrInvalidState, "TYP0000");

  struct Refusal {
    std::string field, text;
  };
  const Refusal refusals[] = {
      {"T_DT", "31.02.2024"}, {"T_DT", "2024-2-1"}, {"T_TS", "01.02.2024 24:00"},
      {"T_I", "70000"},       {"T_I", "x"},         {"T_D", "1,5"},
      {"T_B", "yes"},
  };
  table.Append();
  for (const Refusal& r : refusals)
    ExpectError([&] { table.FieldByName(r.field).SetAsString(r.text); }, kErrRange, r.field);
  ExpectError([&] { table.FieldByName("T_DT").SetAsInteger(1); }, kErrRange, "T_DT");
  table.FieldByName("T_S").SetAsString("abc");
  ExpectError([&] { table.FieldByName("T_S").AsInteger(); }, kErrRange, "abc");
  table.Cancel();
}

}  // namespace
}  // namespace ff::testing
