// Rows: the checks a post must pass, numbering, reading and locating.
#include "tests/ff_engine/engine_fixture.h"

namespace ff::test {
namespace {

// Checks how rows are inserted, updated, read and located in one table, ART0001, which SetUp
// creates anew for each test. Tests write through the fixture's Insert or the engine itself and
// read back with Rows, whose values come in field order: values[1] is ART_KOD, values[2] is
// ART_NAZ. The row ids from such a read are what UpdateRow and a follow-up ReadRows take. ART_KOD
// is required and unique, so an insert meant to succeed needs an ART_KOD of its own.
class RowsTest : public EngineTest {
 protected:
  void SetUp() override {
    // Must run first: it opens the database and sets db_, which Create needs.
    EngineTest::SetUp();
    DataDictionary dict;
    dict.AddField({"ART_ID", FieldType::AutoInc});
    // At most 5 characters, and required; the refusal cases depend on both.
    dict.AddField({"ART_KOD", FieldType::String, 5, true});
    dict.AddField({"ART_NAZ", FieldType::String, 20});
    dict.AddField({"ART_KS", FieldType::Int16, 3});
    dict.AddField({"ART_POC", FieldType::Int32});
    dict.AddField({"ART_AKT", FieldType::Boolean});
    dict.AddField({"ART_CEN", FieldType::Double});
    dict.AddField({"ART_DAT", FieldType::Date});
    dict.AddField({"ART_POZ", FieldType::Memo});
    // Key fields count from 0, so 1 is ART_KOD.
    dict.AddIndex({.name = "KOD", .keyFields = {1}, .unique = true});  // unique, ignoring case
    ASSERT_EQ(Create("ART0001", dict), kOk);
  }
};

TEST_P(RowsTest, PostChecksRefuseTheRow) {
  // The one row that is accepted; "čEP" below folds to the same key as its "Čep".
  ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::string("Čep")}}), kOk);
  const std::string s = "x";
  // Each case breaks one rule. Where the fault lies in another field, ART_KOD is "x" so that the
  // required check passes, and "x" can repeat because none of these rows is stored. The integers
  // sit one step outside their ranges: Int16 ends at 32767 and -32768, and 1 << 31 is 2147483648,
  // one above the Int32 maximum.
  struct Case {
    const char* what;
    std::vector<FieldValue> values;
    Result result;
  } cases[] = {
      {"required missing", {{"ART_NAZ", s}}, kErrRequired},
      {"required empty text", {{"ART_KOD", std::string()}}, kErrRequired},
      {"unique ignoring case, Czech letters too", {{"ART_KOD", std::string("čEP")}}, kErrUnique},
      {"String too long (code points)", {{"ART_KOD", std::string("ŘŘŘŘŘŘ")}}, kErrTooLong},
      {"Int16 above range", {{"ART_KOD", s}, {"ART_KS", std::int64_t{32768}}}, kErrRange},
      {"Int16 below range", {{"ART_KOD", s}, {"ART_KS", std::int64_t{-32769}}}, kErrRange},
      {"Int32 above range", {{"ART_KOD", s}, {"ART_POC", std::int64_t{1} << 31}}, kErrRange},
      {"text that is no integer", {{"ART_KOD", s}, {"ART_POC", std::string("12a")}}, kErrRange},
      {"fractional integer", {{"ART_KOD", s}, {"ART_POC", 1.5}}, kErrRange},
      {"Boolean 2", {{"ART_KOD", s}, {"ART_AKT", std::int64_t{2}}}, kErrRange},
      {"no date", {{"ART_KOD", s}, {"ART_DAT", std::string("2024-02-30")}}, kErrRange},
      {"text that is no number", {{"ART_KOD", s}, {"ART_CEN", std::string("1,5")}}, kErrRange},
      {"unknown field", {{"ART_KOD", s}, {"ART_XXX", s}}, kErrNoSuchField},
  };
  for (const Case& c : cases) EXPECT_EQ(Insert("ART0001", c.values), c.result) << c.what;
  EXPECT_EQ(Rows("ART0001").size(), 1u);

  // A batch with one bad row writes none.
  EXPECT_EQ(engine().InsertRows(db_, "ART0001", {"ART_KOD"},
                                {{std::string("a1")}, {std::string("a2")}, {std::string("A1")}}),
            kErrUnique);
  // "A1" clashes with "a1" from the same batch, so the two rows before it must be undone as well.
  EXPECT_EQ(Rows("ART0001").size(), 1u);
}

TEST_P(RowsTest, ValuesComeBackInTheirFieldsKinds) {
  // Text is converted to the field's kind: " 12 " is stored as 12 and "2.5" as a double. ART_NAZ
  // is left out and reads back as an empty Value, and ART_ID is numbered 1.
  ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::string("A")},
                               {"ART_KS", std::string(" 12 ")},
                               {"ART_POC", std::int64_t{-2147483648LL}},
                               {"ART_AKT", true},
                               {"ART_CEN", std::string("2.5")},
                               {"ART_DAT", std::string("2024-02-29")},
                               {"ART_POZ", std::string("dlouhý text")}}),
            kOk);
  ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::string("B")}, {"ART_ID", std::int64_t{10}}}), kOk);
  ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::string("C")}}), kOk);
  const auto rows = Rows("ART0001");
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<Value> first = {std::int64_t{1}, std::string("A"), Value(), std::int64_t{12},
                                    std::int64_t{-2147483648LL}, true, 2.5,
                                    std::string("2024-02-29"), std::string("dlouhý text")};
  EXPECT_EQ(rows[0].values, first);
  EXPECT_EQ(rows[1].values[0], Value(std::int64_t{10}));  // given
  EXPECT_EQ(rows[2].values[0], Value(std::int64_t{11}));  // numbered after it

  std::vector<Row> after;
  // Reading starts after the given row id, not at it, so a limit of 1 returns the second row.
  ASSERT_EQ(engine().ReadRows(db_, "ART0001", rows[0].rowId, 1, &after), kOk);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].rowId, rows[1].rowId);
}

TEST_P(RowsTest, UpdateIsCheckedLikeAnInsert) {
  ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::string("A")}}), kOk);
  ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::string("B")}}), kOk);
  const std::int64_t second = Rows("ART0001")[1].rowId;
  // "a" folds to the first row's "A".
  EXPECT_EQ(engine().UpdateRow(db_, "ART0001", second, {{"ART_KOD", std::string("a")}}), kErrUnique);
  // An empty Value clears the field and is refused, whereas the update below leaves ART_KOD out
  // and so keeps "B".
  EXPECT_EQ(engine().UpdateRow(db_, "ART0001", second, {{"ART_KOD", Value()}}), kErrRequired);
  EXPECT_EQ(engine().UpdateRow(db_, "ART0001", 999, {{"ART_NAZ", std::string("x")}}),
            kErrNoCurrentRow);
  ASSERT_EQ(engine().UpdateRow(db_, "ART0001", second, {{"ART_NAZ", std::string("Bé")}}), kOk);
  EXPECT_EQ(Rows("ART0001")[1].values[1], Value(std::string("B")));
  EXPECT_EQ(Rows("ART0001")[1].values[2], Value(std::string("Bé")));
}

TEST_P(RowsTest, LocateFindsTheFirstMatchInRowOrder) {
  // The current row count serves as ART_KOD, giving the unique keys "0" to "4" in insertion order.
  for (const char* name : {"žluťoučký kůň", "Čáp", "čáp bílý", "Žluťoučký KŮŇ", "ČÁP"})
    ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::to_string(Rows("ART0001").size())},
                                 {"ART_NAZ", std::string(name)}}),
              kOk);
  // With case ignored, "čáp" matches both "Čáp" and "ČÁP", and the earlier row wins. Without
  // partial the whole text must match, so "čáp" does not find "čáp bílý".
  struct Case {
    std::string field, key;
    bool caseInsensitive, partial;
    const char* expected;  // ART_NAZ of the row found, or nullptr
  } cases[] = {
      {"ART_NAZ", "ČÁP", false, false, "ČÁP"},
      {"ART_NAZ", "čáp", false, false, nullptr},
      {"ART_NAZ", "čáp", true, false, "Čáp"},
      {"ART_NAZ", "ŽLUŤOUČKÝ KŮŇ", true, false, "žluťoučký kůň"},
      {"ART_NAZ", "čáp", false, true, "čáp bílý"},
      {"ART_NAZ", "ČÁP B", true, true, "čáp bílý"},
      {"ART_NAZ", "Žluť", true, true, "žluťoučký kůň"},
      {"ART_NAZ", "xyz", true, true, nullptr},
      {"ART_KOD", "3", true, false, "Žluťoučký KŮŇ"},  // through the folded index
  };
  for (const Case& c : cases) {
    bool found = false;
    Row row;
    ASSERT_EQ(engine().Locate(db_, "ART0001", c.field, c.key, {c.caseInsensitive, c.partial},
                              &found, &row),
              kOk);
    // A search without a match still returns kOk; only found tells the difference.
    EXPECT_EQ(found, c.expected != nullptr) << c.key;
    if (found && c.expected) {
      EXPECT_EQ(row.values[2], Value(std::string(c.expected))) << c.key;
    }
  }
}

// A String with a NUL character is kept whole where the storage can hold
// it (SQLite) and refused where it cannot (PostgreSQL), never cut short.
TEST_P(RowsTest, TextWithANulIsKeptWholeOrRefused) {
  // The length of 3 is needed: without it the string would stop at the NUL and hold just "a".
  const std::string nul("a\0b", 3);
  const Result expected = GetParam() == Storage::Sqlite ? kOk : kErrRange;
  EXPECT_EQ(Insert("ART0001", {{"ART_KOD", std::string("A")}, {"ART_NAZ", nul}}), expected);
  // The insert above succeeds on one storage only. This row exists on both, and as the newest it
  // is the one back() returns.
  ASSERT_EQ(Insert("ART0001", {{"ART_KOD", std::string("B")}}), kOk);
  const std::int64_t last = Rows("ART0001").back().rowId;
  EXPECT_EQ(engine().UpdateRow(db_, "ART0001", last, {{"ART_NAZ", nul}}), expected);
  // A Memo holds any bytes on both.
  EXPECT_EQ(engine().UpdateRow(db_, "ART0001", last, {{"ART_POZ", nul}}), kOk);
  for (const Row& row : Rows("ART0001")) {
    // ART_NAZ may be whole or empty here, depending on the storage, but not the part before the
    // NUL.
    EXPECT_NE(row.values[2], Value(std::string("a"))) << "cut short";
    if (row.rowId == last) {
      EXPECT_EQ(row.values[8], Value(nul));
    }
  }
}

ZELVAN_ON_BOTH_STORAGES(RowsTest);

}  // namespace
}  // namespace ff::test
