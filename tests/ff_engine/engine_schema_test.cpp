// Tables: create, fetch, names, and reaching a database.
#include <fstream>

#include "ff/server/server_config.h"
#include "tests/ff_engine/engine_fixture.h"

namespace ff::test {
namespace {

// Checks creating and fetching tables, which names are accepted, and how a server or database is
// reached. Customers builds a fresh dictionary at each call, so a test can add a field to its own
// copy and still compare the stored table with the unchanged layout through SameLayout. The engine
// tests run directly on the EngineTest fixture and create the tables they need. The last test uses
// no engine: it writes an INI file and loads it.
DataDictionary Customers() {
  DataDictionary dict(8192);
  dict.AddField({"ZAK_KOD", FieldType::String, 10, true});
  dict.AddField({"ZAK_NAZ", FieldType::String, 40});
  dict.AddField({"ZAK_POC", FieldType::Int32});
  dict.AddIndex({.name = "KOD", .description = " dle kodu", .keyFields = {0}, .unique = true});
  return dict;
}

TEST_P(EngineTest, CreatedTableAnswersItsDictionaryInAnyLetterCase) {
  ASSERT_EQ(Create("ZAK0001", Customers()), kOk);
  EXPECT_TRUE(Fetch("zak0001").SameLayout(Customers()));
  std::vector<std::string> tables;
  ASSERT_EQ(engine().ListTables(db_, &tables), kOk);
  // The name is listed as it was created, not as it was spelled in the fetch.
  EXPECT_EQ(tables, std::vector<std::string>{"ZAK0001"});
}

TEST_P(EngineTest, CreateAgainIsAcceptedOnlyWithTheSameLayout) {
  ASSERT_EQ(Create("ZAK0001", Customers()), kOk);
  ASSERT_EQ(Insert("ZAK0001", {{"ZAK_KOD", std::string("A")}}), kOk);
  // Table names ignore letter case, so this names the existing table and not a second one.
  EXPECT_EQ(Create("Zak0001", Customers()), kOk);
  EXPECT_EQ(Rows("ZAK0001").size(), 1u);  // left as it was

  DataDictionary other = Customers();
  other.AddField({"ZAK_NEW", FieldType::Boolean});
  // One added field makes the layout differ; the refusal must leave the stored dictionary alone.
  EXPECT_EQ(Create("ZAK0001", other), kErrTableExists);
  EXPECT_TRUE(Fetch("ZAK0001").SameLayout(Customers()));
}

TEST_P(EngineTest, FieldNamesAreExact) {
  ASSERT_EQ(Create("ZAK0001", Customers()), kOk);
  EXPECT_EQ(Insert("ZAK0001", {{"zak_kod", std::string("A")}}), kErrNoSuchField);
  bool found = true;
  Row row;
  EXPECT_EQ(engine().Locate(db_, "ZAK0001", "Zak_Kod", std::string("A"), {}, &found, &row),
            kErrNoSuchField);
}

TEST_P(EngineTest, HostileTableNameOnlyNamesAMissingTable) {
  ASSERT_EQ(Create("ZAK0001", Customers()), kOk);
  // The double quote would end a quoted SQL identifier if the name went into a statement
  // unescaped, and the rest would then run as SQL.
  const std::string hostile = "FAN0001\"; DROP TABLE \"ZAK0001\"; --";
  std::string stream;
  EXPECT_EQ(engine().GetDictionary(db_, hostile, &stream), kErrNoSuchTable);
  std::int64_t count = 0;
  EXPECT_EQ(engine().CountRows(db_, hostile, &count), kErrNoSuchTable);
  EXPECT_EQ(Insert(hostile, {}), kErrNoSuchTable);

  // Created under that name, it is just a table with an odd name.
  ASSERT_EQ(Create(hostile, Customers()), kOk);
  ASSERT_EQ(Insert(hostile, {{"ZAK_KOD", std::string("X")}}), kOk);
  EXPECT_EQ(Rows(hostile).size(), 1u);
  EXPECT_TRUE(Fetch("ZAK0001").SameLayout(Customers()));
}

TEST_P(EngineTest, ReservedOrEmptyTableNamesAreRefused) {
  // The explicit length keeps the NUL and the "B"; a plain literal would shrink to "A", an
  // ordinary name.
  for (const std::string& name : std::vector<std::string>{"", "$catalog", "sqlite_master", std::string("A\0B", 3)})
    EXPECT_EQ(Create(name, Customers()), kErrBadRequest) << name;
  DataDictionary reservedField;
  reservedField.AddField({"$ci:X", FieldType::String, 5});
  EXPECT_EQ(Create("ZAK0001", reservedField), kErrBadDictionary);
  // Calls the engine directly because Create can only send a properly encoded dictionary.
  EXPECT_EQ(engine().CreateTable(db_, "ZAK0001", "garbage"), kErrBadDictionary);
}

TEST_P(EngineTest, ReachingTheServer) {
  // The server name must match exactly: another letter case or a trailing space is refused.
  EXPECT_EQ(engine().Handshake("ACC"), kOk);
  EXPECT_EQ(engine().Handshake("acc"), kErrServerName);
  EXPECT_EQ(engine().Handshake("ACC "), kErrServerName);
  DatabaseId id = 0;
  EXPECT_EQ(engine().OpenDatabase("nowhere", &id), kErrNoSuchAlias);
  EXPECT_EQ(engine().OpenDatabase("DB", &id), kOk);  // aliases are INI keys
  EXPECT_EQ(engine().CloseDatabase(id), kOk);
  // The first close ended this id, so using it again is an error.
  EXPECT_EQ(engine().CloseDatabase(id), kErrNotConnected);
}

TEST_P(EngineTest, OnlyOurOwnExistingDatabasesOpen) {
  std::string missing, foreign;
  if (GetParam() == Storage::Sqlite) {
    missing = (dir_ / "missing.sqlite").string();
    foreign = (dir_ / "foreign.txt").string();
    std::ofstream(foreign) << "not a database at all, just some text that is long enough";
  } else {
    // A schema without a catalog, and a server that does not answer.
    missing = storage_->cluster() + "?options=-csearch_path%3Dno_such_schema";
    // The timeout limits the wait for the connection to two seconds.
    foreign = "postgresql://zelvan@127.0.0.1:1/zelvan?connect_timeout=2";
  }
  config_.aliases["missing"] = missing;
  config_.aliases["foreign"] = foreign;
  // The fixture's engine was built before these two aliases were added, so a new one is made from
  // the changed configuration.
  const auto engine = CreateEngine(config_);
  DatabaseId id = 0;
  EXPECT_EQ(engine->OpenDatabase("missing", &id), kErrCannotOpen);
  if (GetParam() == Storage::Sqlite) {
    // SQLite can create a missing file when opening it; a refused open must not leave one.
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  // A file that is not ours cannot be opened; a server that does not answer
  // is a storage failure, with the server's own words as its cause.
  const Status foreignOpen = engine->OpenDatabase("foreign", &id);
  if (GetParam() == Storage::Sqlite) {
    EXPECT_EQ(foreignOpen, kErrCannotOpen);
  } else {
    EXPECT_EQ(foreignOpen, kErrIo);
    EXPECT_NE(foreignOpen.message().find("127.0.0.1"), std::string::npos) << foreignOpen.message();
  }
  EXPECT_NE(CreateDatabaseFile(path_), kOk);  // exists already
}

TEST_P(EngineTest, InjectedCreateFaultHitsTheNextCreateOnly) {
  // The fault is armed for one call: the first Create uses it up and the second goes through.
  ASSERT_EQ(engine().InjectFault(FaultPoint::CreateTable), kOk);
  EXPECT_EQ(Create("ZAK0001", Customers()), kErrInjectedFault);
  EXPECT_EQ(Create("ZAK0001", Customers()), kOk);
}

ZELVAN_ON_BOTH_STORAGES(EngineTest);

TEST(ServerConfigTest, ReadsNameAddressAndAliasesRelativeToItsFolder) {
  const auto dir = std::filesystem::temp_directory_path() / "ff_engine_config";
  std::filesystem::create_directories(dir / "sub");
  const auto ini = dir / "sub" / "zelvan-server.ini";
  // Spaces around keys and values are trimmed, so "Name = SRV " yields "SRV". No listen address is
  // given, which leaves the default to be checked.
  std::ofstream(ini) << "[server]\nName = SRV \nPort= 4000\n[Aliases]\nmain= data/main.db \n"
                        "abs=/var/x.db\n";
  ServerConfig config;
  ASSERT_EQ(LoadServerConfig(ini.string(), &config), kOk);
  EXPECT_EQ(config.name, "SRV");
  EXPECT_EQ(config.listen, "127.0.0.1");
  EXPECT_EQ(config.port, 4000);
  // A relative path is resolved against the folder of the INI file, not the working directory; an
  // absolute one stays as it is.
  EXPECT_EQ(config.aliases.at("main"), (dir / "sub" / "data" / "main.db").string());
  EXPECT_EQ(config.aliases.at("abs"), "/var/x.db");
  // Reuses the filled config on purpose of the check below: a failed load must leave the earlier
  // values in place.
  const Status missing = LoadServerConfig((dir / "none.ini").string(), &config);
  EXPECT_EQ(missing, kErrConfig);
  EXPECT_EQ(missing.message(),
            "cannot read " + (dir / "none.ini").string() + ": No such file or directory");
  EXPECT_EQ(config.name, "SRV");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ff::test
