#include "tests/ff_client/client_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "ff/routing/engine.h"

namespace ff::testing {
namespace {

// Opens `alias` on the folder's engine for one call.
template <typename Call>
void WithDatabase(const std::string& dir, const std::string& alias, Call&& call) {
  auto service = LocalService(dir);
  DatabaseId id = 0;
  ASSERT_EQ(service->OpenDatabase(alias, &id), kOk) << alias;
  call(*service, id);
  EXPECT_EQ(service->CloseDatabase(id), kOk) << alias;
}

}  // namespace

ClientTest::ClientTest() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ff-client-XXXXXX").string();
  dir_ = mkdtemp(pattern.data());
  std::filesystem::create_directory(dir_ + "/data");
  std::ofstream(dir_ + "/zelvan-server.ini") << "[Server]\nName=ACC\n"
                                                "[Aliases]\n0001=data/one.zdb\n"
                                                "0002=data/two.zdb\ngone=data/missing.zdb\n";
  EXPECT_EQ(CreateDatabaseFile(dir_ + "/data/one.zdb"), kOk);
  EXPECT_EQ(CreateDatabaseFile(dir_ + "/data/two.zdb"), kOk);
  engine.SetOptions({.configDir = dir_});

  const std::vector<FieldDescriptor> owner = {{"VLA_VER", FieldType::String, 5},
                                        {"VLA_NAZ", FieldType::String, 30}};
  for (const auto& [alias, release, name] :
       {std::tuple{"0001", "4.00", "one"}, std::tuple{"0002", "4.20", "two"}}) {
    CreateTable(alias, "VLA0000", owner);
    InsertRows(alias, "VLA0000", {"VLA_VER", "VLA_NAZ"}, {{std::string(release), std::string(name)}});
  }
  engine.SetProtocol(Protocol::SingleUser);
  engine.SetServerName("ACC@localhost");
  database.SetAliasName("0001");
}

ClientTest::~ClientTest() {
  engine.Close();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ClientTest::CreateTable(const std::string& alias, const std::string& table,
                             const std::vector<FieldDescriptor>& fields,
                             const std::vector<IndexDescriptor>& indexes) {
  const DataDictionary dictionary = DataDictionary::Of(4096, fields, indexes);
  WithDatabase(dir_, alias, [&](Service& service, DatabaseId id) {
    ASSERT_EQ(service.CreateTable(id, table, dictionary.Encode()), kOk) << table;
  });
}

void ClientTest::InsertRows(const std::string& alias, const std::string& table,
                            const std::vector<std::string>& fields,
                            const std::vector<std::vector<Value>>& rows) {
  WithDatabase(dir_, alias, [&](Service& service, DatabaseId id) {
    ASSERT_EQ(service.InsertRows(id, table, fields, rows), kOk) << table;
  });
}

std::vector<Row> ClientTest::Rows(const std::string& alias, const std::string& table) {
  std::vector<Row> rows;
  WithDatabase(dir_, alias, [&](Service& service, DatabaseId id) {
    EXPECT_EQ(service.ReadRows(id, table, 0, 1 << 20, &rows), kOk) << table;
  });
  return rows;
}

}  // namespace ff::testing
