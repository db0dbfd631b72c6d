// zelvan-db run in-process on real files: its JSON, text and CSV forms,
// add-field, and bad input answered with one line, status 2 and no change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "ff/dictionary/result.h"
#include "tests/tools/temp_folder.h"
#include "tests/tools/zelvan_db_run.h"
#include "tools/sample/database_file.h"
#include "tools/sample/sample.h"

namespace zelvan::testing {
namespace {

// Runs zelvan-db in-process against a small sample database and compares its exact output, error
// text and exit status. Every test starts from a fresh file of 30 rows in its own temporary
// folder, which goes away with the fixture. Each run comes back as an Outcome, and changes are
// verified by running a reading command afterwards or by comparing the file's bytes. Where a test
// needs values that the generator does not supply, it inserts them directly and closes the file
// before running the tool.
class ZelvanDb : public ::testing::Test {
 protected:
  // The member has the same name as the namespace; before "::" the compiler looks only for
  // namespaces and types, so both uses resolve.
  void SetUp() override { sample::CreateSample4_00(sample, {.rows = 30}); }
  TempFolder folder;
  const std::string sample = folder / "sample.db";
};

TEST_F(ZelvanDb, SchemaJsonHasTheTablesOwnIndexesOnly) {
  // The table name is given in lower case and answered as URT0000, so the lookup ignores case.
  const Outcome outcome = ZelvanDbRun({"schema", sample, "urt0000", "--json"});
  // The keys are field positions: [0] is URT_KOD, the first field listed.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "{\"table\":\"URT0000\",\"fields\":["
            "{\"name\":\"URT_KOD\",\"type\":\"String\",\"size\":3,\"required\":false},"
            "{\"name\":\"URT_NAC\",\"type\":\"String\",\"size\":40,\"required\":false},"
            "{\"name\":\"URT_GRP\",\"type\":\"String\",\"size\":3,\"required\":false}],"
            "\"indexes\":[{\"name\":\"KOD\",\"description\":\"dle kódu\",\"keys\":[0],"
            "\"unique\":true,\"ascending\":true,\"caseInsensitive\":true}]}\n");
}

TEST_F(ZelvanDb, InfoGivesTheReleaseAndEveryTableWithItsRows) {
  const Outcome outcome = ZelvanDbRun({"info", sample, "--json"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // A prefix test, which also fixes VLA0000 as the first table listed.
  EXPECT_EQ(outcome.out.rfind("{\"release\":\"4.00\",\"tables\":[{\"name\":\"VLA0000\",\"rows\":1}", 0), 0u)
      << outcome.out;
  EXPECT_NE(outcome.out.find("{\"name\":\"SOR0001\",\"rows\":30}"), std::string::npos);
  // The quotes around the name keep one table from passing as part of a longer name.
  for (const std::string& table : sample::SampleTableNames("0001"))
    EXPECT_NE(outcome.out.find("\"" + table + "\""), std::string::npos) << table;
}

TEST_F(ZelvanDb, AddFieldAppendsAndKeepsTheRows) {
  // Taken before the field is added, as the base from which the expected output is built.
  const std::string before = ZelvanDbRun({"rows", sample, "SKP0001"}).out;
  const Outcome outcome = ZelvanDbRun({"add-field", sample, "SKP0001", "SKL_IND", "String", "3"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string schema = ZelvanDbRun({"schema", sample, "SKP0001", "--json"}).out;
  // The closing bracket after SKL_IND shows that the new field is the last one, directly behind
  // SKL_DAT.
  EXPECT_NE(schema.find("{\"name\":\"SKL_DAT\",\"type\":\"Date\",\"size\":0,\"required\":false},"
                        "{\"name\":\"SKL_IND\",\"type\":\"String\",\"size\":3,\"required\":false}]"),
            std::string::npos)
      << schema;
  // The old rows, each now with an empty last column.
  std::string expected;
  std::istringstream lines(before);
  // Every line gets an empty last column, the header among them; the next statement then puts the
  // new name into the header.
  for (std::string line; std::getline(lines, line);) expected += line + "\t" + "\n";
  // The 8 characters replaced are the seven of SKL_DAT and the tab after it. The first match lies
  // in the header, as that is the first line.
  expected.replace(expected.find("SKL_DAT\t"), 8, "SKL_DAT\tSKL_IND");
  EXPECT_EQ(ZelvanDbRun({"rows", sample, "SKP0001"}).out, expected);
}

// A row whose values hold what breaks naive output: separators, quotes,
// line ends, a backslash and bytes that are not UTF-8.
TEST_F(ZelvanDb, RowsKeepAwkwardValuesApartInEveryForm) {
  {
    // Inserted directly, as the tool has no command for adding rows. The scope closes the file
    // before the tool opens it.
    sample::DatabaseFile file(sample);
    ASSERT_EQ(file.service().InsertRows(file.id(), "URT0000", {"URT_KOD", "URT_NAC", "URT_GRP"},
                                        {{"a\tb", "x\\y\nz\r, \"q\"", "\xff\xc3"}}),
              ff::kOk);
  }
  // Text: one line per row, three columns each.
  const Outcome text = ZelvanDbRun({"rows", sample, "URT0000"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("URT_KOD\tURT_NAC\tURT_GRP\n", 0), 0u) << text.out;
  // A header and 13 rows, the inserted one being the last. An unescaped line end inside a value
  // would raise the count.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 14);
  // Tab, backslash and both line-end characters are escaped, so a raw tab always separates
  // columns. Quotes and the bytes that are not UTF-8 pass through unchanged.
  EXPECT_TRUE(text.out.ends_with("\na\\tb\tx\\\\y\\nz\\r, \"q\"\t\xff\xc3\n")) << text.out;

  const Outcome csv = ZelvanDbRun({"rows", sample, "URT0000", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.rfind("URT_KOD,URT_NAC,URT_GRP\r\n", 0), 0u) << csv.out;
  // Only the value with a comma, quotes and line ends is quoted, with its inner quotes doubled;
  // the tab and the backslash stay as they are. Rows end in CR LF, while the line ends inside the
  // value are kept.
  EXPECT_TRUE(csv.out.ends_with("\r\na\tb,\"x\\y\nz\r, \"\"q\"\"\",\xff\xc3\r\n")) << csv.out;

  const Outcome json = ZelvanDbRun({"rows", sample, "URT0000", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  nlohmann::json parsed;
  ASSERT_NO_THROW(parsed = nlohmann::json::parse(json.out)) << json.out;  // strict UTF-8
  EXPECT_EQ(parsed["table"], "URT0000");
  EXPECT_EQ(parsed["rows"].size(), 13u);
  // JSON text has to be valid UTF-8, so each of the two bad bytes is replaced by U+FFFD, which is
  // EF BF BD in UTF-8. The other values come back exactly.
  EXPECT_EQ(parsed["rows"].back(), nlohmann::json({{"URT_KOD", "a\tb"},
                                                  {"URT_NAC", "x\\y\nz\r, \"q\""},
                                                  {"URT_GRP", "\xef\xbf\xbd\xef\xbf\xbd"}}));
}

TEST_F(ZelvanDb, BadInputIsOneLineStatus2AndChangesNothing) {
  const std::string text = folder / "notes.txt";
  WriteBytes(text, "Not a database.\n");
  // Never created: it stands for a file that does not exist, and the create cases that name it
  // must fail without leaving one behind.
  const std::string missing = folder / "missing.db";
  struct Case {
    // The arguments after the program name, which ZelvanDbRun puts in front.
    std::vector<std::string> args;
    // The full error line without its newline. An empty string means that the wording is not
    // compared, while status, line count and unchanged files still are.
    std::string line;
  };
  // A folder given as the database counts as no such file. Several cases aim a changing command at
  // the good sample, such as create with --force and an unknown release, so the arguments have to
  // be checked before the file is touched.
  const Case cases[] = {
      {{"info", missing}, "zelvan-db: no such file: " + missing},
      {{"schema", folder.path(), "SOR0001"}, "zelvan-db: no such file: " + folder.path()},
      {{"info", text}, "zelvan-db: not a Zelvan database: " + text},
      {{"rows", text, "SOR0001"}, "zelvan-db: not a Zelvan database: " + text},
      {{"schema", sample, "SOR0009"}, "zelvan-db: no such table: SOR0009"},
      {{"rows", sample, "XYZ"}, "zelvan-db: no such table: XYZ"},
      {{"add-field", sample, "NOPE0000", "A_B", "Double"}, "zelvan-db: no such table: NOPE0000"},
      {{"add-field", sample, "SOR0001", "SOR_NEW", "Currency"},
       "zelvan-db: unknown field type: Currency (known: Boolean, Int16, Int32, AutoInc, Double, "
       "Date, DateTime, Memo, String)"},
      {{"add-field", sample, "SOR0001", "SOR_NEW", "String"},
       "zelvan-db: a String field needs a size of at least 1"},
      {{"add-field", sample, "SOR0001", "sor_kav", "Double"}, ""},
      {{"add-field", missing, "SOR0001", "SOR_NEW", "Double"}, "zelvan-db: no such file: " + missing},
      {{"create", sample}, "zelvan-db: " + sample + " exists (--force replaces it)"},
      {{"create", missing, "--release", "4.46"}, "zelvan-db: release 4.46 is not one of 4.00 to 4.45"},
      {{"create", missing, "--release", "4.1"}, "zelvan-db: release 4.1 is not one of 4.00 to 4.45"},
      {{"create", missing, "--store", "2"}, "zelvan-db: a store code is four digits, not \"2\""},
      {{"create", sample, "--force", "--release", "5.00"}, "zelvan-db: release 5.00 is not one of 4.00 to 4.45"},
      {{"verify", missing}, "zelvan-db: no such file: " + missing},
      {{"verify", text, "--json"}, "zelvan-db: not a Zelvan database: " + text},
      {{"verify", sample, "--store", "2"}, "zelvan-db: a store code is four digits, not \"2\""},
      // Usage errors.
      {{"frobnicate", sample},
       "zelvan-db: unknown subcommand: frobnicate (commands: create, info, schema, rows, verify, "
       "add-field, history, status, restore)"},
      {{"--json", "Info", sample},
       "zelvan-db: unknown subcommand: Info (commands: create, info, schema, rows, verify, "
       "add-field, history, status, restore)"},
      {{"create", missing, "--rows", "-5"}, "zelvan-db: --rows: -5 is negative; give 0 or more; try zelvan-db --help"},
      {{"create", missing, "--rows", "5x"}, "zelvan-db: --rows: 5x is not a whole number; try zelvan-db --help"},
      {{"create", missing, "--rows", "99999999999999999999"},
       "zelvan-db: --rows: 99999999999999999999 is too large; try zelvan-db --help"},
      {{"add-field", sample, "SOR0001", "SOR_NEW", "String", "-1"},
       "zelvan-db: SIZE: -1 is negative; give 0 or more; try zelvan-db --help"},
      {{"rows", sample}, "zelvan-db: TABLE is required; try zelvan-db --help"},
      {{"rows", sample, "SOR0001", "--json", "--csv"}, "zelvan-db: --json excludes --csv; try zelvan-db --help"},
      {{"info", sample, "--verbose"}, "zelvan-db: unknown option or argument: --verbose; try zelvan-db --help"},
      {{"verify"},
       "zelvan-db: give the database FILE, or --server NAME@HOST[:PORT] and --alias ALIAS"},
      {{"info", sample, "--server", "ACC@127.0.0.1", "--alias", "0001"},
       "zelvan-db: FILE excludes --server; try zelvan-db --help"},
      {{"history", missing}, "zelvan-db: no such file: " + missing},
      {{"status", text, "--json"}, "zelvan-db: not a Zelvan database: " + text},
      {{"restore", missing, sample}, "zelvan-db: no such file: " + missing},
      {{"restore", text, sample},
       "zelvan-db: " + text + " is not a Zelvan database; nothing restored"},
      {{"restore", sample, folder / "no/such/0001.zdb"},
       "zelvan-db: no such folder: " + folder.path() + "no/such"},
      {{"restore", sample}, "zelvan-db: FILE is required; try zelvan-db --help"},
      {{"history"},
       "zelvan-db: give the database FILE, or --server NAME@HOST[:PORT] and --alias ALIAS"},
      {{"status", "--alias", "0001"}, "zelvan-db: --alias requires --server; try zelvan-db --help"},
      {{"status", "--server", "ACC@127.0.0.1"}, "zelvan-db: --server requires --alias; try zelvan-db --help"},
      {{"history", sample, "--server", "ACC@127.0.0.1", "--alias", "0001"},
       "zelvan-db: FILE excludes --server; try zelvan-db --help"},
      {{"status", "--server", "ACC@127.0.0.1:1", "--alias", "0001"},
       "zelvan-db: server ACC@127.0.0.1:1: connection refused or no answer"},
  };
  // The reference for every case; since no case may change the sample, they can all share one
  // file.
  const std::string sampleBytes = ReadBytes(sample);
  for (const Case& c : cases) {
    const Outcome outcome = ZelvanDbRun(c.args);
    // First and last argument, enough to tell from a failure message which case it was.
    const std::string command = c.args.front() + " " + c.args.back();
    EXPECT_EQ(outcome.status, 2) << command;  // 1 means differences
    EXPECT_EQ(outcome.out, "") << command;
    // Needed for the next check: with empty text, find returns npos and size() - 1 wraps round to
    // the same value, so the comparison would pass.
    ASSERT_FALSE(outcome.err.empty()) << command;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << command << ": " << outcome.err;
    if (!c.line.empty()) {
      EXPECT_EQ(outcome.err, c.line + "\n") << command;
    }
    EXPECT_EQ(ReadBytes(sample), sampleBytes) << command;
    EXPECT_EQ(ReadBytes(text), "Not a database.\n") << command;
    // Checked after each case, so a create that fails late and leaves a file is reported with its
    // own command.
    EXPECT_FALSE(std::filesystem::exists(missing)) << command;
  }
  // Lists the folder once all cases have run, so a leftover under an unexpected name, such as a
  // lock or a partial copy, is found too.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"sample.db", "notes.txt"}));
}

TEST_F(ZelvanDb, CreateForceReplacesAndEveryCommandHasHelpWithTheExitStatus) {
  // The sample already exists, so this passes only through --force. The new store code shows that
  // the content was replaced: the fixture's file was made without one, and SOR0003 must now hold 5
  // rows.
  const Outcome created = ZelvanDbRun({"create", sample, "--force", "--rows", "5", "--store", "0003"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_NE(ZelvanDbRun({"info", sample}).out.find("SOR0003   5\n"), std::string::npos);
  // The same nine commands that the error for an unknown subcommand lists; a new command belongs
  // in both places.
  for (const char* command :
       {"create", "info", "schema", "rows", "add-field", "verify", "history", "status", "restore"}) {
    const Outcome help = ZelvanDbRun({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find(std::string("Usage: zelvan-db ") + command), std::string::npos) << help.out;
  }
  // The exit statuses must be explained in the general help as well as in that of verify, the
  // command whose differences give status 1.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"verify", "--help"}}) {
    const Outcome help = ZelvanDbRun(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 done; 1 verify found differences; 2 a usage error"),
              std::string::npos)
        << help.out;
  }
}

}  // namespace
}  // namespace zelvan::testing
