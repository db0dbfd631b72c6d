// Columns appended with one schema change leave the file exactly as one
// ALTER TABLE ... ADD COLUMN per column would, and a refused append
// leaves nothing behind.
#include "ff/sqlite/append_columns.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ff::test {
namespace {

namespace fs = std::filesystem;

class AppendColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "append-columns-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  static std::string Everything(SQLite::Database& db, const std::string& table) {
    std::string text;
    SQLite::Statement schema(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
    while (schema.executeStep())
      text += schema.getColumn(0).getString() + "|" + schema.getColumn(1).getString() + "|" +
              schema.getColumn(2).getString() + "\n";
    SQLite::Statement rows(db, "SELECT * FROM " + table + " ORDER BY 1");
    while (rows.executeStep()) {
      for (int i = 0; i < rows.getColumnCount(); ++i)
        text += (rows.getColumn(i).isNull() ? "NULL" : rows.getColumn(i).getString()) + ",";
      text += "\n";
    }
    return text + db.execAndGet("PRAGMA integrity_check").getString();
  }

  fs::path dir_;
};

const int kOpen = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;

// "name" as SQL writes it.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

TEST_F(AppendColumnsTest, LeavesTheSchemaAsOneAddColumnPerColumnWould) {
  struct Case {
    const char* what;
    std::string table, columns;  // the table's column list
    std::vector<std::string> names;  // of the columns appended, as TEXT
  };
  const std::vector<Case> cases = {
      {"as the engine creates tables", "T", "\"_rowid\" INTEGER PRIMARY KEY, \"A\" TEXT",
       {"C", "D", "_ci_C"}},
      {"quotes, commas and parentheses in names", "a\"b,c",
       "\"_rowid\" INTEGER PRIMARY KEY, \"x,\"\"(y\" TEXT", {"p,)q", "r\""}},
      {"a table constraint last", "T", "\"_rowid\" INTEGER, \"A\" TEXT, PRIMARY KEY(\"_rowid\")",
       {"C", "D"}},
      {"a default with a parenthesis", "T", "\"_rowid\" INTEGER PRIMARY KEY, \"A\" TEXT DEFAULT ')'",
       {"C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = Quoted(c.table);
    std::vector<std::string> definitions;
    for (const std::string& name : c.names) definitions.push_back(Quoted(name) + " TEXT");
    const std::string update =
        "UPDATE " + table + " SET " + Quoted(c.names.back()) + " = 7 WHERE \"_rowid\" = 2";

    SQLite::Database altered(File("altered.zdb"), kOpen), appended(File("appended.zdb"), kOpen);
    for (SQLite::Database* db : {&altered, &appended}) {
      db->exec("CREATE TABLE " + table + "(" + c.columns + ")");
      db->exec("CREATE INDEX \"i\" ON " + table + "(\"_rowid\")");
      db->exec("INSERT INTO " + table + " VALUES(1, 'one'), (2, NULL)");
    }
    // Another connection that has read the schema before.
    SQLite::Database reader(File("appended.zdb"), kOpen);
    EXPECT_EQ(reader.execAndGet("SELECT count(*) FROM " + table).getInt(), 2);

    for (const std::string& definition : definitions)
      altered.exec("ALTER TABLE " + table + " ADD COLUMN " + definition);
    altered.exec(update);
    SQLite::Transaction tx(appended);
    AppendColumns(appended, c.table, definitions);
    appended.exec(update);  // the new columns are there inside the transaction
    tx.commit();

    EXPECT_EQ(Everything(appended, table), Everything(altered, table));
    EXPECT_EQ(Everything(reader, table), Everything(altered, table));
    EXPECT_EQ(appended.execAndGet("PRAGMA writable_schema").getInt(), 0);
    fs::remove(File("altered.zdb"));
    fs::remove(File("appended.zdb"));
  }
}

TEST_F(AppendColumnsTest, ARefusedAppendIsUndoneWithItsTransaction) {
  SQLite::Database db(File("t.zdb"), kOpen);
  db.exec("CREATE TABLE \"T\"(\"_rowid\" INTEGER PRIMARY KEY, \"A\" TEXT)");
  db.exec("INSERT INTO \"T\" VALUES(1, 'one')");
  const std::string before = Everything(db, "\"T\"");
  for (const std::vector<std::string>& columns :
       {std::vector<std::string>{"\"B\" TEXT", "\"a\" TEXT"},  // a name the table has
        std::vector<std::string>{"\"B\" TEXT", "\"B\" TEXT"}}) {
    {
      SQLite::Transaction tx(db);
      EXPECT_ANY_THROW(AppendColumns(db, "T", columns));
    }  // rolled back
    EXPECT_EQ(Everything(db, "\"T\""), before);
    EXPECT_EQ(db.execAndGet("PRAGMA writable_schema").getInt(), 0);
  }
  EXPECT_ANY_THROW(AppendColumns(db, "Missing", {"\"B\" TEXT", "\"C\" TEXT"}));
}

}  // namespace
}  // namespace ff::test
