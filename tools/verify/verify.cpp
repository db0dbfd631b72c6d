/*
 * Checks whether a database has the tables, fields and indexes that the carry chain should have
 * left in it. The yardstick is built on the spot: a 4.00 sample for the same store is created in a
 * temporary folder, and its layout is read before and after the chain runs on it. The two
 * snapshots tell which tables the chain created, extended or left alone. Created tables are
 * compared in full, extended ones by what was added, and unchanged ones are skipped. Mismatches
 * are collected in the report, while failed service calls go through ff::Check.
 */
#include "tools/verify/verify.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "tools/carry/carry.h"
#include "tools/sample/database_file.h"
#include "tools/sample/sample.h"

namespace zelvan::verify {
namespace fs = std::filesystem;
namespace {

// Every table of a database with its dictionary, in catalog order.
struct Layout {
  // Kept beside the map because the map sorts by name and would lose the catalog order, which is
  // the order the differences are reported in.
  std::vector<std::string> order;
  std::map<std::string, ff::DataDictionary> tables;

  // The pointer refers into the map, so it is valid as long as this Layout lives. Null means that
  // the database has no such table.
  const ff::DataDictionary* Find(const std::string& table) const {
    const auto found = tables.find(table);
    return found == tables.end() ? nullptr : &found->second;
  }
};

Layout ReadLayout(ff::Service& service, ff::DatabaseId db) {
  Layout layout;
  ff::Check(service.ListTables(db, &layout.order), "listing the tables");
  for (const std::string& table : layout.order) {
    std::string stream;
    ff::Check(service.GetDictionary(db, table, &stream),
              "reading the dictionary of " + table);
    // Each listed name gets its entry here, so looking up a name taken from `order` does not give
    // null. VerifyDatabase relies on this when it dereferences the result.
    layout.tables.emplace(table, ff::DataDictionary::Decode(stream));
  }
  return layout;
}

Layout ReadLayout(const std::string& path) {
  // Destroyed on return, so BuildReference holds no DatabaseFile of its own on the path while the
  // chain works there.
  sample::DatabaseFile file(path);
  return ReadLayout(file.service(), file.id());
}

// VLA_VER of the first row of VLA0000; empty when there is none.
std::string ReadRelease(ff::Service& service, ff::DatabaseId db, const Layout& layout) {
  const ff::DataDictionary* owner = layout.Find("VLA0000");
  // A missing table and a missing field both end as -1 and give an empty release. VerifyDatabase
  // then reports a wrong release instead of failing.
  const int position = owner ? owner->FieldIndex("VLA_VER") : -1;
  if (position < 0) return {};
  std::vector<ff::Row> rows;
  ff::Check(service.ReadRows(db, "VLA0000", 0, 1, &rows), "reading VLA0000");
  // get_if gives null when the value is not a string, so that case also reads as an empty release.
  const auto* text = rows.empty() ? nullptr : std::get_if<std::string>(&rows[0].values.at(position));
  return text ? *text : std::string();
}

// A temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the final
    // name is known only after the call.
    std::string pattern = (fs::temp_directory_path() / "zelvan-verify-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~TemporaryFolder() {
    // Passing an error code selects the overload that reports failure without a filesystem_error;
    // an exception leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};


// The layout of a fresh 4.00 sample for `store` and that of the same sample
// carried to the chain's last release.
struct Reference {
  Layout start, final;
};

Reference BuildReference(const std::string& store) {
  // Declared first, so the folder goes away on return and also when creating or carrying the
  // sample throws. The layouts returned are held in memory and do not need the file any more.
  TemporaryFolder folder;
  const std::string path = folder / "reference.db";
  // Only the dictionaries are compared, so no generated rows are asked for. The store matters
  // because it decides the names of the per-store tables.
  sample::CreateSample4_00(path, {.rows = 0, .store = store});
  Reference reference;
  // Must be read before the next call, which changes the same file in place.
  reference.start = ReadLayout(path);
  carry::CarryToRelease(path, carry::LastRelease(), store);
  reference.final = ReadLayout(path);
  return reference;
}

std::string FieldText(const ff::FieldDescriptor& field) {
  return field.name + " " + std::string(ff::FieldTypeName(field.type)) + " " +
         std::to_string(field.units) + (field.required ? " required" : "");
}

// Leaves out the name and the required flag. In an extended table, a field that differs only in
// being required therefore counts as the same.
bool SameTypeAndSize(const ff::FieldDescriptor& a, const ff::FieldDescriptor& b) {
  return a.type == b.type && a.units == b.units;
}

// An index with its key fields by name, so that the same index reads the
// same wherever its fields stand.
std::string IndexText(const ff::IndexDescriptor& index, const ff::DataDictionary& table) {
  std::string text = index.name + " \"" + index.description + "\" keys";
  for (std::size_t i = 0; i < index.keyFields.size(); ++i) {
    const int key = index.keyFields[i];
    // Key fields are stored as positions. One outside the table is written as its number, such as
    // "#7", so a damaged index shows up as a difference instead of causing a bad lookup.
    text += (i ? "," : " ") + (key >= 0 && key < table.FieldCount() ? table.Field(key).name
                                                                     : "#" + std::to_string(key));
  }
  return text + (index.unique ? " unique" : " duplicates") +
         (index.ascending ? " ascending" : " descending") +
         (index.caseInsensitive ? " case-insensitive" : " case-sensitive");
}

// The table's own indexes (not the sequential one), each by name with its
// text, in order.
struct OwnIndex {
  std::string name, text;
  bool operator==(const OwnIndex&) const = default;
};

std::vector<OwnIndex> OwnIndexes(const ff::DataDictionary& table) {
  std::vector<OwnIndex> indexes;
  // Indexes with the sequential flag are left out of both sides, so they cause no difference.
  for (const ff::IndexDescriptor& index : table.Indexes())
    if (!index.sequential) indexes.push_back({index.name, IndexText(index, table)});
  return indexes;
}

std::vector<std::string> OwnIndexTexts(const ff::DataDictionary& table) {
  std::vector<std::string> texts;
  for (const OwnIndex& index : OwnIndexes(table)) texts.push_back(index.text);
  return texts;
}

std::string IndexNames(const std::vector<OwnIndex>& indexes) {
  std::string names;
  for (const OwnIndex& index : indexes) names += (names.empty() ? "" : ",") + index.name;
  return names;
}

// The pointer refers to an index of `table` and must not outlive that dictionary. Null means that
// no index other than a sequential one has this name.
const ff::IndexDescriptor* FindOwnIndex(const ff::DataDictionary& table, const std::string& name) {
  for (const ff::IndexDescriptor& index : table.Indexes())
    if (!index.sequential && index.name == name) return &index;
  return nullptr;
}

bool Contains(const std::vector<OwnIndex>& indexes, const OwnIndex& wanted) {
  return std::find(indexes.begin(), indexes.end(), wanted) != indexes.end();
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A table the chain created: exactly the reference's fields and indexes.
void CompareCreated(const std::string& table, const ff::DataDictionary& wanted,
                    const ff::DataDictionary& actual, std::vector<Difference>& differences) {
  if (actual.FieldCount() != wanted.FieldCount()) {
    const std::string expected = std::to_string(wanted.FieldCount()) + " fields";
    const std::string found = std::to_string(actual.FieldCount()) + " fields";
    differences.push_back({.table = table, .expected = expected, .found = found,
                           .line = table + ": " + found + ", expected " +
                                   std::to_string(wanted.FieldCount())});
  }
  // Fields are compared by position up to the shorter count, so one missing field shifts those
  // after it. With A, B, C wanted and A, C found, the report has the count 2 against 3 and field 1
  // as C instead of B.
  for (int i = 0; i < std::min(wanted.FieldCount(), actual.FieldCount()); ++i) {
    const std::string expected = FieldText(wanted.Field(i)), found = FieldText(actual.Field(i));
    if (found != expected)
      differences.push_back({.table = table, .field = wanted.Field(i).name,
                             .expected = expected, .found = found,
                             .line = table + ": field " + std::to_string(i) + " is " + found +
                                     ", expected " + expected});
  }
  const std::vector<OwnIndex> own = OwnIndexes(actual), expected = OwnIndexes(wanted);
  // Vector equality covers the order as well as the names and texts.
  if (own == expected) return;
  const std::size_t before = differences.size();
  // An index present under its name but in another form matches in neither loop, so it is reported
  // twice: once as missing and once as not expected.
  for (const OwnIndex& index : expected)
    if (!Contains(own, index))
      differences.push_back({.table = table, .index = index.name, .expected = index.text,
                             .line = table + ": index missing: " + index.text});
  for (const OwnIndex& index : own)
    if (!Contains(expected, index))
      differences.push_back({.table = table, .index = index.name, .found = index.text,
                             .line = table + ": index not expected: " + index.text});
  // The lists differ, yet neither loop added anything, so both sides hold the same indexes and the
  // order is what remains to report.
  if (differences.size() == before)
    differences.push_back({.table = table, .expected = "index order " + IndexNames(expected),
                           .found = "index order " + IndexNames(own),
                           .line = table + ": indexes out of order"});
}

// What the chain added to a table that the 4.00 sample already had: the
// fields not there with that type and size, the own indexes not there in
// that form.
struct Additions {
  // These pointers refer to descriptors in the chain's final dictionary, which must outlive this
  // object. VerifyDatabase keeps the reference until its loop is done.
  std::vector<const ff::FieldDescriptor*> fields;
  std::vector<const ff::IndexDescriptor*> indexes;

  bool empty() const { return fields.empty() && indexes.empty(); }
};

Additions AdditionsTo(const ff::DataDictionary& start, const ff::DataDictionary& final) {
  Additions added;
  for (const ff::FieldDescriptor& field : final.Fields()) {
    const int had = start.FieldIndex(field.name);
    // A field counts as added when its name is new or its type or size changed: one that grows
    // from 10 to 20 units is listed, one that merely moved to another position is not.
    if (had < 0 || !SameTypeAndSize(start.Field(had), field)) added.fields.push_back(&field);
  }
  // The texts name their key fields, so an index whose keys merely moved is no addition, while one
  // with a new description, key or flag is.
  const std::vector<std::string> had = OwnIndexTexts(start);
  for (const ff::IndexDescriptor& index : final.Indexes())
    if (!index.sequential && !Contains(had, IndexText(index, final))) added.indexes.push_back(&index);
  return added;
}

// A table the chain extended: what it added, found by name.
void CompareExtended(const std::string& table, const Additions& added,
                     const ff::DataDictionary& wanted, const ff::DataDictionary& actual,
                     std::vector<Difference>& differences) {
  for (const ff::FieldDescriptor* field : added.fields) {
    const std::string expected = FieldText(*field);
    // Looked up by name, because the database may hold fields the reference lacks, which shift
    // positions. Such extra fields and the field order are not reported for an extended table.
    const int position = actual.FieldIndex(field->name);
    if (position < 0) {
      differences.push_back({.table = table, .field = field->name, .expected = expected,
                             .line = table + ": field missing: " + expected});
    } else if (!SameTypeAndSize(actual.Field(position), *field)) {
      const std::string found = FieldText(actual.Field(position));
      differences.push_back({.table = table, .field = field->name, .expected = expected,
                             .found = found,
                             .line = table + ": field " + field->name + " is " + found +
                                     ", expected " + expected});
    }
  }
  for (const ff::IndexDescriptor* index : added.indexes) {
    // Key positions are resolved against the dictionary each index belongs to: `wanted` here and
    // `actual` below. Mixing the two would name the wrong fields.
    const std::string expected = IndexText(*index, wanted);
    const ff::IndexDescriptor* present = FindOwnIndex(actual, index->name);
    if (!present) {
      differences.push_back({.table = table, .index = index->name, .expected = expected,
                             .line = table + ": index missing: " + expected});
      continue;
    }
    const std::string found = IndexText(*present, actual);
    if (found != expected)
      differences.push_back({.table = table, .index = index->name, .expected = expected,
                             .found = found,
                             .line = table + ": index is " + found + ", expected " + expected});
  }
}

}  // namespace

Report VerifyDatabase(const std::string& path, const std::string& store) {
  sample::DatabaseFile file(path);
  // `file` stays alive until the call has returned, so the service and id passed on remain usable
  // throughout.
  return VerifyDatabase(file.service(), file.id(), store);
}

Report VerifyDatabase(ff::Service& service, ff::DatabaseId db, const std::string& store) {
  const Layout actual = ReadLayout(service, db);
  Report report;
  report.release = ReadRelease(service, db, actual);
  // A wrong release is recorded and the comparison goes on, so the report also shows which parts
  // of the layout differ.
  if (report.release != carry::LastRelease())
    report.differences.push_back({.table = "VLA0000", .field = "VLA_VER",
                                  .expected = carry::LastRelease(), .found = report.release,
                                  .line = "VLA_VER reads \"" + report.release + "\", expected \"" +
                                          carry::LastRelease() + "\""});

  const Reference reference = BuildReference(store);
  // The walk follows the reference, so tables found only in the database are not reported.
  for (const std::string& table : reference.final.order) {
    const ff::DataDictionary& wanted = *reference.final.Find(table);
    const ff::DataDictionary* start = reference.start.Find(table);
    const Additions added = start ? AdditionsTo(*start, wanted) : Additions{};
    // The chain made no addition to this table, so it is skipped, even when the database lacks it
    // or holds it in another form.
    if (start && added.empty()) continue;
    const ff::DataDictionary* found = actual.Find(table);
    if (!found)
      report.differences.push_back(
          {.table = table, .expected = "table", .line = table + ": table missing"});
    else if (!start)
      CompareCreated(table, wanted, *found, report.differences);
    else
      CompareExtended(table, added, wanted, *found, report.differences);
  }
  return report;
}

std::vector<std::string> DifferenceLines(const Report& report) {
  std::vector<std::string> lines;
  for (const Difference& difference : report.differences) lines.push_back(difference.line);
  return lines;
}

// Works out the store from table names alone. If the probe sample lists XYZ9999, the prefix is
// XYZ, and a table XYZ0002 proposes the code 0002. That code counts when all tables of its sample
// are present, so a single stray table is not enough.
std::string StoreOfTables(const std::vector<std::string>& tables) {
  // The per-store names of a sample end with its store code; a code no
  // fixed name ends with tells them apart.
  const std::string probe = "9999";
  std::set<std::string> prefixes;
  for (const std::string& name : sample::SampleTableNames(probe))
    if (name.ends_with(probe)) prefixes.insert(name.substr(0, name.size() - probe.size()));
  const std::set<std::string> present(tables.begin(), tables.end());
  std::set<std::string> tried, held;  // held: every table of the store's sample is there
  for (const std::string& table : tables) {
    // Leaves at least one character for the prefix and keeps the subtraction below from wrapping.
    if (table.size() <= probe.size()) continue;
    const std::string code = table.substr(table.size() - probe.size());
    // The prefix is tested first, so a table with an unknown prefix does not mark its code as
    // tried. The insert fails for a code seen before, which saves building and checking its list
    // of names again.
    if (!prefixes.count(table.substr(0, table.size() - probe.size())) ||
        !tried.insert(code).second)
      continue;
    const std::vector<std::string> names = sample::SampleTableNames(code);
    if (std::all_of(names.begin(), names.end(),
                    [&](const std::string& name) { return present.count(name) > 0; }))
      held.insert(code);
  }
  // With no complete store, or with several, the names do not settle the question and the default
  // store of the sample options is used.
  return held.size() == 1 ? *held.begin() : "0001";
}

}  // namespace zelvan::verify
