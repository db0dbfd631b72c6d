// The chain's changes as the tests write them out (tests/support/
// chain_layout.h) against what the chain does: a fresh 4.00 sample lacks,
// by verify's account, exactly the tables, fields and indexes listed there.
// A step added to the catalogue but not to the written-out layout (or the
// reverse) fails here, naming the table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/layout_check.h"
#include "tests/tools/temp_folder.h"
#include "tools/sample/sample.h"
#include "tools/verify/verify.h"

namespace zelvan::testing {
namespace {

// "table" for a table created whole, else "field NAME" and "index NAME".
using ChangedNames = std::map<std::string, std::set<std::string>>;

ChangedNames WrittenOut(const std::string& store) {
  ChangedNames names;
  for (const verify::ExpectedTable& table : verify::ExpectedLayout(store)) {
    std::set<std::string>& changed = names[table.name];
    if (table.created) {
      changed.insert("table");
      continue;
    }
    for (const ff::FieldDescriptor& field : table.fields) changed.insert("field " + field.name);
    if (table.optionalLastField) changed.insert("field " + table.optionalLastField->name);
    for (const ff::IndexDescriptor& index : table.indexes) changed.insert("index " + index.name);
  }
  return names;
}

// Each name one side holds and the other lacks, as a line.
std::vector<std::string> OneSided(const ChangedNames& from, const ChangedNames& other,
                                  const std::string& what) {
  std::vector<std::string> lines;
  for (const auto& [table, names] : from) {
    const auto there = other.find(table);
    for (const std::string& name : names)
      if (there == other.end() || !there->second.count(name))
        lines.push_back(table + ": " + name + " " + what);
  }
  return lines;
}

class WrittenOutLayout : public ::testing::TestWithParam<std::string> {};

TEST_P(WrittenOutLayout, ListsEverythingTheChainChangesAndNothingElse) {
  const std::string store = GetParam();
  TempFolder folder;
  const std::string path = folder / "400.db";
  sample::CreateSample4_00(path, {.rows = 0, .store = store});
  ChangedNames byChain;
  for (const verify::Difference& difference : verify::VerifyDatabase(path, store).differences) {
    if (difference.table == "VLA0000" && difference.field == "VLA_VER") continue;  // the stamp
    byChain[difference.table].insert(!difference.field.empty()   ? "field " + difference.field
                                     : !difference.index.empty() ? "index " + difference.index
                                                                 : "table");
  }
  const ChangedNames written = WrittenOut(store);
  EXPECT_EQ(OneSided(byChain, written, "changed by the chain, missing from chain_layout.h"),
            std::vector<std::string>{});
  EXPECT_EQ(OneSided(written, byChain, "in chain_layout.h, not changed by the chain"),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Stores, WrittenOutLayout, ::testing::Values("0001", "0002"),
                         [](const auto& info) { return "store" + info.param; });

}  // namespace
}  // namespace zelvan::testing
