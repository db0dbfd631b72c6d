// Checks shared by the tests of steps 4.16 to 4.30: comparing layouts and
// rows.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/schema_defs.h"
#include "ff/dictionary/result.h"
#include "ff/engine/service.h"
#include "migration/step.h"
#include "tests/migration/step_fixture.h"
#include "tests/support/upgrade_env.h"

namespace zelvan::testing {

// The full log of a one-step press: the release line, then the step's lines.
inline std::vector<std::string> PressLog(const std::string& source,
                                         std::vector<std::string> stepLines) {
  stepLines.insert(stepLines.begin(), "Aktualní verze je " + source);
  return stepLines;
}

inline void ExpectField(const ff::FieldDescriptor& actual, const FieldDescriptor& expected) {
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.type, expected.type) << expected.name;
  EXPECT_EQ(actual.units, expected.units) << expected.name;
  EXPECT_EQ(actual.required, expected.required) << expected.name;
  EXPECT_EQ(actual.description, "") << expected.name;
  EXPECT_EQ(actual.decimals, 0) << expected.name;
}

inline void ExpectIndex(const ff::IndexDescriptor& actual, const IndexDescriptor& expected) {
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.description, expected.description) << expected.name;
  EXPECT_EQ(actual.fileNumber, 0) << expected.name;
  EXPECT_EQ(actual.keyFields, expected.keyFields) << expected.name;
  EXPECT_EQ(actual.unique, expected.unique) << expected.name;
  EXPECT_EQ(actual.ascending, expected.ascending) << expected.name;
  EXPECT_EQ(actual.caseInsensitive, expected.caseInsensitive) << expected.name;
}

// `after` is `before` with `fields` appended to its fields and `indexes`
// appended to its indexes; nothing else differs.
inline void ExpectExtended(const ff::DataDictionary& before, const ff::DataDictionary& after,
                           const std::vector<FieldDescriptor>& fields,
                           const std::vector<IndexDescriptor>& indexes) {
  ASSERT_EQ(after.FieldCount(), before.FieldCount() + static_cast<int>(fields.size()));
  for (int i = 0; i < before.FieldCount(); ++i) EXPECT_EQ(after.Field(i), before.Field(i));
  for (std::size_t i = 0; i < fields.size(); ++i)
    ExpectField(after.Field(before.FieldCount() + static_cast<int>(i)), fields[i]);
  ASSERT_EQ(after.IndexCount(), before.IndexCount() + static_cast<int>(indexes.size()));
  for (int i = 0; i < before.IndexCount(); ++i) EXPECT_EQ(after.Index(i), before.Index(i));
  for (std::size_t i = 0; i < indexes.size(); ++i)
    ExpectIndex(after.Index(before.IndexCount() + static_cast<int>(i)), indexes[i]);
}

// A created table: exactly these fields, and these indexes after the
// sequential one.
inline void ExpectLayout(const ff::DataDictionary& actual, const std::vector<FieldDescriptor>& fields,
                         const std::vector<IndexDescriptor>& indexes) {
  ASSERT_EQ(actual.FieldCount(), static_cast<int>(fields.size()));
  for (std::size_t i = 0; i < fields.size(); ++i)
    ExpectField(actual.Field(static_cast<int>(i)), fields[i]);
  ASSERT_EQ(actual.IndexCount(), 1 + static_cast<int>(indexes.size()));
  EXPECT_TRUE(actual.Index(0).sequential);
  for (std::size_t i = 0; i < indexes.size(); ++i)
    ExpectIndex(actual.Index(1 + static_cast<int>(i)), indexes[i]);
}

// The rows of `before` are the first rows of `after`, each with its old
// values followed by `addedFields` empty values.
inline void ExpectRowsKept(const std::vector<ff::Row>& before, const std::vector<ff::Row>& after,
                           int addedFields) {
  ASSERT_GE(after.size(), before.size());
  for (std::size_t r = 0; r < before.size(); ++r) {
    const std::vector<ff::Value>& old = before[r].values;
    const std::vector<ff::Value>& now = after[r].values;
    ASSERT_EQ(now.size(), old.size() + addedFields) << "row " << r;
    for (std::size_t i = 0; i < old.size(); ++i) EXPECT_EQ(now[i], old[i]) << "row " << r;
    for (std::size_t i = old.size(); i < now.size(); ++i)
      EXPECT_TRUE(ff::IsNull(now[i])) << "row " << r << " field " << i;
  }
}

// A row holds exactly these values by field name; its other fields are empty.
inline void ExpectRow(const ff::DataDictionary& dictionary, const ff::Row& row,
                      const std::map<std::string, ff::Value>& values) {
  ASSERT_EQ(row.values.size(), static_cast<std::size_t>(dictionary.FieldCount()));
  for (int i = 0; i < dictionary.FieldCount(); ++i) {
    const std::string& name = dictionary.Field(i).name;
    const auto expected = values.find(name);
    if (expected == values.end())
      EXPECT_TRUE(ff::IsNull(row.values[i])) << name;
    else
      EXPECT_EQ(row.values[i], expected->second) << name;
  }
}

inline void EnsureRow(UpgradeEnv& env, const std::string& table) {
  if (!env.Rows(table).empty()) return;
  std::int64_t rowId = 0;
  ff::Check(env.service().InsertRow(env.db(), table, FullRow(env.Dictionary(table)), &rowId),
            "inserting into " + table);
}

}  // namespace zelvan::testing
