// The 4.00 sample read through the client components, as the upgrade reads
// it: fields where the steps' positional keys expect them, none of the
// fields, indexes, rows or tables the chain adds, another store's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "ff/client/components.h"
#include "tests/tools/temp_folder.h"
#include "tools/sample/sample.h"

namespace zelvan::testing {
namespace {

// Reads two generated 4.00 databases, one for store 0001 and one for 0002, and compares their
// layout and rows with tables of expectations. The suite setup writes a server configuration and
// both files into one shared temporary folder; each test then gets its own Connection, whose alias
// is the store code under test. Connection's helpers hand back field names, decoded dictionaries
// or column text, and the tests replace {S} in a table name by the store code before asking. The
// row count here goes into the generator and is expected back from the tables that hold one row
// per item.
constexpr std::int64_t kRows = 40;

// One connection through the single-user transport to an alias of the
// configuration in `configDir`.
class Connection {
 public:
  Connection(const std::string& configDir, const std::string& alias)
      : engine_("CE", {.configDir = configDir}) {
    // Protocol, server name and alias are set before a helper opens a table or asks for a
    // dictionary; the constructor itself opens nothing.
    engine_.SetProtocol(ff::Protocol::SingleUser);
    // ACC repeats the Name entry of the zelvan-server.ini that SetUpTestSuite writes.
    engine_.SetServerName("ACC@127.0.0.1");
    database_.SetAliasName(alias);
  }

  // Index i of the result is the field's position in the table, which is what the position checks
  // below rely on.
  std::vector<std::string> FieldNames(const std::string& table) {
    ff::Table component(&database_, table);
    component.Open();
    std::vector<std::string> names;
    for (int i = 0; i < component.FieldCount(); ++i) names.push_back(component.FieldAt(i).Name());
    return names;
  }

  // Goes through the encoded dictionary stream, because types, units and indexes are needed here
  // and FieldNames gives names alone.
  ff::DataDictionary Dictionary(const std::string& table) {
    std::string stream;
    ff::Check(database_.GetDictionary(table, &stream), "dictionary of " + table);
    return ff::DataDictionary::Decode(stream);
  }

  // Presence means that the dictionary request returned kOk; every other result reads as absent.
  bool HasTable(const std::string& table) {
    std::string stream;
    return database_.GetDictionary(table, &stream) == ff::kOk;
  }

  // The text of `field` in every row, in row order.
  std::vector<std::string> Column(const std::string& table, const std::string& field) {
    ff::Table component(&database_, table);
    component.Open();
    std::vector<std::string> values;
    // A table without rows gives an empty vector, so callers that look for missing values check
    // for emptiness first.
    for (component.First(); !component.Eof(); component.Next())
      values.push_back(component.FieldByName(field).AsString());
    return values;
  }

 private:
  // The order of these three members matters: each takes the address of the one before it, so they
  // are built from engine to database and destroyed the other way round.
  ff::CommsEngine engine_;
  ff::Session session_{&engine_, "SE"};
  ff::Database database_{&session_, "DA"};
};

// Both samples, built once: store 0001 and store 0002.
class SampleLayout : public ::testing::TestWithParam<std::string> {
 protected:
  // Runs once before the first test of the suite. The files are shared by all its tests, so a test
  // must not change them.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempFolder>();
    // The alias names are the store codes themselves, so one parameter selects both the alias and
    // the store. The file names must match those built in the loop below: alias 0001 leads to
    // s0001.db.
    WriteBytes(*folder_ / "zelvan-server.ini",
               "[Server]\nName=ACC\n[Aliases]\n0001=s0001.db\n0002=s0002.db\n");
    for (const char* store : {"0001", "0002"})
      sample::CreateSample4_00(*folder_ / ("s" + std::string(store) + ".db"),
                               {.rows = kRows, .store = store});
  }
  // Deletes the folder with both databases now instead of leaving that to the destruction of
  // static objects at program exit.
  static void TearDownTestSuite() { folder_.reset(); }

  const std::string& store() const { return GetParam(); }
  // "SOR{S}" names the sample store's table.
  std::string Name(std::string pattern) const {
    // Replaces the first {S} only and returns other names unchanged: for store 0002, "SOR{S}"
    // becomes "SOR0002" while "URT0000" stays as it is.
    if (const auto at = pattern.find("{S}"); at != std::string::npos) pattern.replace(at, 3, store());
    return pattern;
  }

  // Built anew for each test, after SetUpTestSuite has set folder_, which it dereferences.
  Connection db{folder_->path(), GetParam()};
  static std::unique_ptr<TempFolder> folder_;
};
std::unique_ptr<TempFolder> SampleLayout::folder_;

INSTANTIATE_TEST_SUITE_P(Stores, SampleLayout, ::testing::Values("0001", "0002"),
                         [](const auto& info) { return "store" + info.param; });

TEST_P(SampleLayout, FieldsStandWhereTheStepsKeyThem) {
  // Positions count from 0, so a table of 6 fields fills 0 to 5 and the next field appended to it
  // gets position 6. One field more or less in the sample would shift every later key.
  struct Count {
    const char* table;
    int fields;
  };
  // The counts that put each appended field where a later key expects it.
  const Count counts[] = {
      {"SOR0001", 37}, {"SOR{S}", 37}, {"EXT0001", 37}, {"EXP0001", 28}, {"URT0000", 3},
      {"SLS0000", 6},  {"SLK0000", 6}, {"NAP{S}", 11},  {"SKP{S}", 7},   {"ZAP{S}", 10},
      {"ORG0000", 11},
  };
  // For store 0001 the entries "SOR0001" and "SOR{S}" name the same table; only store 0002 makes
  // them two different ones.
  for (const Count& c : counts)
    EXPECT_EQ(db.FieldNames(Name(c.table)).size(), static_cast<std::size_t>(c.fields)) << c.table;

  struct At {
    const char* table;
    int position;
    const char* field;
  };
  const At positions[] = {
      {"SOR{S}", 11, "SOR_SKU"}, {"SOR{S}", 19, "SOR_DRU"}, {"SOR{S}", 20, "SOR_PSK"},
      {"SOR{S}", 22, "SOR_POZ"}, {"SOR0001", 11, "SOR_SKU"}, {"SOR0001", 22, "SOR_POZ"},
      {"SLS0000", 0, "SLS_ODB"}, {"SLS0000", 1, "SLS_SKU"}, {"SLS0000", 2, "SLS_CEN"},
      {"SLK0000", 0, "SLK_ODB"}, {"SLK0000", 1, "SLK_KAV"}, {"SLK0000", 4, "SLK_CEN"},
      {"NAP{S}", 0, "NAP_DO1"},  {"NAP{S}", 1, "NAP_KAV"},  {"NAP{S}", 5, "NAP_KUS"},
      {"SKP{S}", 0, "SKL_ODB"},  {"SKP{S}", 1, "SKL_ODP"},  {"SKP{S}", 2, "SKL_KAV"},
      {"ZAP{S}", 5, "ZAP_ODB"},  {"ZAP{S}", 6, "ZAP_ODP"},  {"ZAP{S}", 7, "ZAP_KAV"},
      {"DOD{S}", 4, "DOD_FIR"},  {"URT0000", 0, "URT_KOD"}, {"URT0000", 1, "URT_NAC"},
      {"URT0000", 2, "URT_GRP"}, {"EXT0001", 5, "EXT_DIC"},
  };
  for (const At& at : positions) {
    const auto names = db.FieldNames(Name(at.table));
    // Stops the test before names is indexed past its end: position 11 needs at least 12 names.
    ASSERT_GT(names.size(), static_cast<std::size_t>(at.position)) << at.table;
    EXPECT_EQ(names[at.position], at.field) << at.table << " position " << at.position;
  }

  // Comparing whole vectors fixes the order as well as the names, and the 28 entries agree with
  // the count expected of EXP0001 above.
  const std::vector<std::string> branchFields = {
      "POS_HLA", "POS_KOD", "POS_FIR", "POS_ULI", "POS_MES", "POS_PSC", "POS_KO1",
      "POS_TE1", "POS_FA1", "POS_EM1", "POS_REF", "POS_POC", "POS_ZME", "POS_UVM",
      "POS_SPL", "POS_CEN", "POS_TY1", "POS_TY2", "POS_FUH", "POS_FDO", "POS_OLD",
      "POS_POB", "POS_DLU", "POS_STR", "POS_CEP", "POS_ZAK", "POS_PO1", "POS_SML"};
  EXPECT_EQ(db.FieldNames("EXP0001"), branchFields);
  EXPECT_EQ(db.FieldNames(Name("EXP{S}")), branchFields);

  const ff::DataDictionary stores = db.Dictionary("ORG0000");
  // An index of 0 or more means that the field was found. This must hold before the next line uses
  // the index to fetch the field.
  ASSERT_GE(stores.FieldIndex("ORG_LOK"), 0);
  EXPECT_EQ(stores.Field(stores.FieldIndex("ORG_LOK")).type, ff::FieldType::Boolean);
  EXPECT_GE(stores.FieldIndex("ORG_KOD"), 0);
  EXPECT_GE(stores.FieldIndex("ORG_NAC"), 0);

  const ff::DataDictionary messages = db.Dictionary("MSG0000");
  for (const char* field : {"MSG_CIS", "MSG_FNT", "MSG_TXT"}) EXPECT_GE(messages.FieldIndex(field), 0);
  EXPECT_GE(messages.Field(messages.FieldIndex("MSG_TXT")).units, 60);  // the longest text the chain writes
  for (const char* field : {"CEN_KOD", "CEN_NAC", "CEN_DPH", "CEN_REF", "CEN_FAK", "CEN_UCE", "CEN_NAJ"})
    EXPECT_GE(db.Dictionary("CEN0000").FieldIndex(field), 0) << field;
}

TEST_P(SampleLayout, NoTableHoldsWhatTheChainAdds) {
  // Names that must be missing from a table. An empty list asks nothing of that kind, as for
  // DOD{S}, where only an index is looked for.
  struct Probe {
    const char* table;
    std::vector<std::string> fields, indexes;
  };
  const Probe probes[] = {
      {"CIS0001", {"CIS_USR", "CIS_DRH", "CIS_SKU", "CIS_PSK", "CIS_VYR", "CIS_ODT", "CIS_PBL",
                   "CIS_EXP", "CIS_ISP", "CIS_REP", "CIS_OPR"}, {}},
      {"SOR0001", {"SOR_PBL", "SOR_MJK", "SOR_MJ2"}, {}},
      {"SOR{S}", {"SOR_PC6", "SOR_PC7", "SOR_MIP"}, {"POZ", "SKU", "DRU", "PSK"}},
      {"EXP0001", {"POS_SLE"}, {}},
      {"EXP{S}", {"POS_INF"}, {}},
      {"VCT{S}", {"HLA_HOT", "HLA_KAR"}, {}},
      {"PUJ{S}", {"HLA_DO3", "HLA_MAN"}, {}},
      {"VRA{S}", {"HLA_DO3", "HLA_MAN"}, {}},
      {"SSK0000", {"SSK_CMN"}, {}},
      {"FAN{S}", {"HLA_MAN", "HLA_DO4", "HLA_DO5", "HLA_BDP", "HLA_BPL", "HLA_ZAL"}, {}},
      {"FAI{S}", {"HLA_MAN", "HLA_DO4", "HLA_DO5", "HLA_BDP", "HLA_BPL", "HLA_ZAL"}, {}},
      {"SLS0000", {"SLS_ODP"}, {}},
      {"SLK0000", {"SLK_ODP"}, {}},
      {"NAP{S}", {"NAP_SLE", "NAP_PRD", "NAP_FAZ"}, {"FAZ", "KAVMAX"}},
      {"NAH{S}", {"NAH_CEP", "NAH_SLP"}, {}},
      {"SKP{S}", {"SKL_IND", "SKL_KUS", "SKL_SNA"}, {"IND"}},
      {"ZAP{S}", {"ZAP_IND"}, {"IND"}},
      {"DEP{S}", {"DEN_EXT", "DEN_POS"}, {}},
      {"DOD{S}", {}, {"FIR"}},
      {"VLA0000", {"VLA_PRO", "VLA_OGP"}, {}},
      {"MSG0000", {"MSG_POP"}, {}},
      {"PRH{S}", {"PRH_ZPP", "PRH_ZNP"}, {}},
      {"PRP{S}", {"PRP_STP", "PRP_ZPP", "PRP_ZNP", "PRP_PS6", "PRP_PS7", "PRP_PC6", "PRP_PC7",
                  "PRP_NAC", "PRP_NS1", "PRP_NC1", "PRP_EDT"}, {}},
      {"ORG0000", {"ORG_POR"}, {"POR"}},
      {"FAL{S}", {"HLA_TYP"}, {}},
  };
  for (const Probe& probe : probes) {
    const std::string table = Name(probe.table);
    const auto names = db.FieldNames(table);
    for (const std::string& field : probe.fields)
      EXPECT_EQ(std::count(names.begin(), names.end(), field), 0) << table << " has " << field;
    const ff::DataDictionary dictionary = db.Dictionary(table);
    // Walks the indexes that the table has and looks each up in the forbidden list, so indexes
    // that are not on the list may be there.
    for (const ff::IndexDescriptor& index : dictionary.Indexes())
      EXPECT_EQ(std::count(probe.indexes.begin(), probe.indexes.end(), index.name), 0)
          << table << " has index " << index.name;
  }

  // Step 4.08 removes the first own index and adds "KOD": one must be there,
  // and no other may bear that name.
  for (const char* table : {"SLS0000", "SLK0000"}) {
    ff::DataDictionary dictionary = db.Dictionary(table);
    // Position 0 is not one of the table's own indexes, so a count of 2 is the least that leaves
    // an own index at position 1 to remove.
    ASSERT_GE(dictionary.IndexCount(), 2) << table;
    // Works on the decoded copy and leaves the database alone. An index named KOD at position 1 is
    // therefore accepted, since it goes before the names are compared.
    dictionary.RemoveIndex(1);
    for (const ff::IndexDescriptor& index : dictionary.Indexes()) EXPECT_NE(index.name, "KOD") << table;
  }
}

TEST_P(SampleLayout, CatalogueRowsLeaveRoomForTheChainsRows) {
  // Equality with a one-element vector also demands that the table has exactly one row.
  EXPECT_EQ(db.Column("VLA0000", "VLA_VER"), std::vector<std::string>{"4.00"});
  EXPECT_FALSE(db.Column("CIS0001", "CIS_KOD").empty());

  const auto absent = [&](const char* table, const char* field, std::set<std::string> codes) {
    const auto column = db.Column(table, field);
    // Without this check an empty table would pass, as the loop after it would have nothing to
    // compare.
    EXPECT_FALSE(column.empty()) << table;
    for (const std::string& code : column) EXPECT_EQ(codes.count(code), 0u) << table << " holds " << code;
  };
  absent("URT0000", "URT_KOD", {"044", "045", "046", "047"});
  absent("MSG0000", "MSG_CIS", {"005", "006", "007"});
  absent("CEN0000", "CEN_KOD", {"F", "G"});

  // The two columns are read separately and paired by row number, which works because Column
  // returns both in row order.
  const auto codes = db.Column("ORG0000", "ORG_KOD");
  const auto listed = db.Column("ORG0000", "ORG_LOK");
  std::set<std::string> shown;
  // Boolean fields arrive as text, so a listed store is one whose ORG_LOK reads "True".
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (listed[i] == "True") shown.insert(codes[i]);
  EXPECT_GE(codes.size(), 3u);
  EXPECT_EQ(shown.count("0001"), 1u);
  EXPECT_EQ(shown.count(store()), 1u);
  // At least one store must stay unlisted: with 3 codes, no more than 2 may be shown.
  EXPECT_LT(shown.size(), codes.size()) << "some store is not listed";

  // The first field serves only to count rows; its values are not looked at.
  for (const char* table : {"SOR{S}", "NAP{S}", "SKP{S}", "ZAP{S}"})
    EXPECT_EQ(db.Column(Name(table), db.FieldNames(Name(table)).front()).size(),
              static_cast<std::size_t>(kRows))
        << table;
}

TEST_P(SampleLayout, TablesTheChainCreatesAreLeftToItOtherStoresHaveTheirOwn) {
  for (const char* table : {"PBL0001", "PBP0001", "FNC0001", "INT0001", "VSP0001", "ODH0001",
                            "ODP0001", "ODS0000", "PNH0001", "PNP0001", "IHP0001", "IPP0001",
                            "ISP0001", "PPH0001", "OPR0000", "TPL0001", "HKA0001", "HKP0001",
                            "NFA0001"})
    EXPECT_FALSE(db.HasTable(table)) << table;
  // For store 0001 the names built below, such as VSP0001, are ones just found absent, so only the
  // other store has tables to compare.
  if (store() == "0001") return;

  // The layouts in which the chain creates these tables as 0001.
  const std::map<std::string, std::size_t> ownTables = {
      {"VSP", 16}, {"ODH", 28}, {"ODP", 15}, {"PBP", 7}, {"PPH", 14}, {"TPL", 8}};
  for (const auto& [prefix, fields] : ownTables)
    EXPECT_EQ(db.FieldNames(prefix + store()).size(), fields) << prefix;
  // Position 27 is the last of the 28 fields expected above.
  EXPECT_EQ(db.FieldNames("ODH" + store())[27], "HLA_STA");
  EXPECT_EQ(db.FieldNames("VSP" + store())[0], "HLA_DAT");
  EXPECT_EQ(db.FieldNames("PBP" + store())[0], "BLO_RAD");
}

}  // namespace
}  // namespace zelvan::testing
