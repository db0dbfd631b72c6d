// Writes the seed corpora of the fuzz targets into FOLDER/TARGET/ (run once
// as `fuzz_seeds fuzz/corpus`; the seeds are kept in the tree).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ff/proto/zelvan.pb.h"
#include "rpc_input.h"
#include "sample_stream.h"

namespace fs = std::filesystem;
namespace pb = ::zelvan::wire;
using namespace ff::fuzz;

namespace {

// Files are named by position, counting from 1, so inserting a seed in the middle renames those
// after it, and a shorter list leaves the old higher-numbered files behind. Binary mode keeps the
// bytes exact, since seeds hold encoded messages as well as text.
void Write(const fs::path& folder, const std::vector<std::string>& seeds) {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed-" + std::to_string(i + 1)), std::ios::binary);
    out << seeds[i];
  }
}

// Each stream comes from its own StreamBuilder because Build appends to the header its constructor
// wrote; a second Build on the same object would continue the first stream. The third seed has no
// fields and just the sequential index, and the fourth has a two-field key listed against field
// order.
std::vector<std::string> DictionarySeeds() {
  return {SampleItemsStream(), RestructuredItemsStream(), StreamBuilder(1024).Build({}, {}),
          StreamBuilder(4096).Build({{"A", 46, 1, 0, false}, {"b", 19, 0, 0, true}},
                                    {{"Ab", {1, 0}, 4}})};
}

// Between them the texts vary line endings, spaces around names and values, an empty value, and
// keys differing only in case. The last is deliberately malformed: misspelt names, a port above
// 65535, a key before a section and an unclosed bracket.
std::vector<std::string> ConfigSeeds() {
  return {
      "[Server]\nName=ACC\nListen=127.0.0.1\nPort=24801\n\n[Aliases]\nVELKOOBCHOD=data.zdb\n",
      "; zelvan-server.ini\r\n[Server]\r\nName = Sklad \r\nPort=0\r\nBackupDir=zalohy\r\n"
      "KeepBackups=5\r\nMaxInflightMB=64\r\nMaxSessions=8\r\nAllowPlaintext=yes\r\n"
      "[Aliases]\r\nA=data.zdb\r\nB=missing.zdb\r\nC=\r\n",
      "[Server]\nCertificate=server.pem\nPrivateKey=server.key\nClientCA=ca.pem\n"
      "[Access]\nA=pokladna, sklad\na=ignored\n[Aliases]\nA=./sub/../data.zdb\n",
      "[Sever]\nNmae=x\nPort=70000\nkey before=section\n[Aliases\n[aliases]\nX=data.zdb\n",
  };
}

// Writes the three leading bytes the values fuzzer reads before the row. That fuzzer turns the
// units byte into units % 64 + 1, so 2 here means a String of 3 characters, which "ABC" exactly
// fills.
std::string ValueSeed(int type, int units, int count, const pb::Row& row) {
  std::string out;
  out += static_cast<char>(type);
  out += static_cast<char>(units);
  out += static_cast<char>(count);
  return out + row.SerializeAsString();
}

std::vector<std::string> ValueSeeds() {
  pb::Row texts;
  for (const char* text : {"42", " -7 ", "true", "2024-02-29", "2024-02-29 23:59:59",
                           "Žluťoučký kůň", "1e3"})
    texts.add_values()->set_text(text);
  pb::Row numbers;
  numbers.set_row_id(12);
  // One above the Int16 maximum of 32767. The seeds below pair this row with DateTime and Double,
  // so it meets the Int16 limit once a mutation changes the type byte.
  numbers.add_values()->set_integer(32768);
  numbers.add_values()->set_real(2.5);
  numbers.add_values()->set_boolean(true);
  // A value with no kind set; it still counts, which is why this row goes with a count of 4.
  numbers.add_values();
  pb::Row one;
  one.add_values()->set_text("ABC");
  // The field types are listed in values_fuzzer.cpp: 0 Boolean ... 8 String.
  return {ValueSeed(1, 0, 7, texts), ValueSeed(6, 0, 4, numbers), ValueSeed(8, 2, 1, one),
          ValueSeed(0, 0, 7, texts), ValueSeed(4, 0, 4, numbers)};
}

constexpr std::uint8_t kOn = kLiveSession | kOpenedDb | kSampleTable;

// The request stays empty because the flags supply session and alias. Seeds that use kOpenedDb
// start with this call, as that flag picks among databases the run has already opened.
std::string Open() {
  return RpcCall(kOpenDatabase, kLiveSession | kKnownName, pb::OpenDatabaseRequest().SerializeAsString());
}
// Only for methods whose request is a DatabaseRequest; RpcCall does not check that method and
// message match. Bits 4-5 stay clear, so the database choice is 0.
std::string OnDb(RpcMethod method) {
  return RpcCall(method, kLiveSession | kOpenedDb, pb::DatabaseRequest().SerializeAsString());
}
std::string OnTable(RpcMethod method, const google::protobuf::Message& request) {
  return RpcCall(method, kOn, request.SerializeAsString());
}

void SetValue(pb::FieldValue* value, const char* field, const char* text) {
  value->set_field(field);
  value->mutable_value()->set_text(text);
}

// Each seed is one run of concatenated calls, so their order matters. A request must stay under
// 65536 bytes, because RpcCall stores its length in two bytes.
std::vector<std::string> RpcSeeds() {
  std::vector<std::string> seeds;
  // Reading.
  pb::ReadRowsRequest read;
  read.set_limit(10);
  pb::LocateRequest locate;
  locate.set_field("Name");
  locate.mutable_key()->set_text("STAN");
  locate.set_case_insensitive(true);
  seeds.push_back(Open() + OnDb(kListTables) + OnTable(kGetDictionary, pb::TableRequest()) +
                  OnTable(kCountRows, pb::TableRequest()) + OnTable(kReadRows, read) +
                  OnTable(kLocate, locate));
  // Writing in a unit of work.
  pb::InsertRowRequest insert;
  SetValue(insert.add_values(), "Name", "Nový");
  SetValue(insert.add_values(), "Day", "2023-01-31");
  insert.add_values()->set_field("Count");
  // Index 2 is the value added just above, after the two from SetValue; adding another value
  // earlier would shift it.
  insert.mutable_values(2)->mutable_value()->set_integer(5);
  pb::InsertRowsRequest rows;
  rows.add_fields("Name");
  rows.add_fields("Flag");
  for (const char* name : {"A", "B"}) {
    pb::ValueList row;
    row.add_values()->set_text(name);
    row.add_values()->set_boolean(true);
    // Rows travel as separately encoded byte strings, with values matched to the field list by
    // position: name first, then flag.
    rows.add_rows(row.SerializeAsString());
  }
  pb::UpdateRowRequest update;
  update.set_row_id(1);
  SetValue(update.add_values(), "Stamp", "2020-05-05T05:05:05");
  seeds.push_back(Open() + OnDb(kBeginUnit) + OnTable(kInsertRow, insert) +
                  OnTable(kInsertRows, rows) + OnTable(kUpdateRow, update) +
                  OnDb(kCommitUnit) + OnTable(kCountRows, pb::TableRequest()));
  // Schema: a new table, a restructure and its task.
  pb::CreateTableRequest create;
  create.set_table("other");
  create.set_dictionary(StreamBuilder(4096).Build({{"K", 8, 0, 0, true}}, {{"ByK", {0}, 2}}));
  pb::RestructureRequest restructure;
  restructure.set_dictionary(RestructuredItemsStream());
  // New name first, then old: the sample table's Name becomes Title in the restructured stream.
  restructure.add_field_map("Title=Name");
  pb::TaskStatusRequest status;
  // Table creation leaves out kSampleTable, which would replace "other" with the sample table's
  // name. The status call relies on kKnownName for the last task started, so it has to follow the
  // restructure.
  seeds.push_back(Open() + RpcCall(kCreateTable, kLiveSession | kOpenedDb,
                                   create.SerializeAsString()) +
                  OnTable(kRestructure, restructure) +
                  RpcCall(kGetTaskStatus, kLiveSession | kKnownName, status.SerializeAsString()) +
                  OnTable(kGetDictionary, pb::TableRequest()));
  // The press: hold, history, status.
  pb::HoldPressRequest hold;
  hold.mutable_holder()->set_host("pokladna");
  hold.mutable_holder()->set_pid(1234);
  pb::AppendHistoryRequest history;
  history.mutable_entry()->set_source("4.00");
  history.mutable_entry()->set_target("4.01");
  history.mutable_entry()->set_outcome("stamped");
  history.mutable_entry()->add_log("krok 4.01");
  seeds.push_back(Open() + RpcCall(kHoldPress, kLiveSession | kOpenedDb, hold.SerializeAsString()) +
                  OnDb(kPressStatus) +
                  RpcCall(kAppendHistory, kLiveSession | kOpenedDb, history.SerializeAsString()) +
                  OnDb(kReadHistory) + OnDb(kReleasePress));
  // Copies: integrity, backup, snapshot opened under its alias.
  pb::BackupRequest backup;
  backup.set_release("4.01");
  // The snapshot has to come before the open that uses its alias. The count then adds 1 << 4 to
  // kOn, giving flags 23 and database choice 1, while the closing call goes back to choice 0.
  seeds.push_back(Open() + OnDb(kCheckIntegrity) +
                  RpcCall(kBackup, kLiveSession | kOpenedDb, backup.SerializeAsString()) +
                  OnDb(kPruneBackups) + OnDb(kSnapshot) +
                  RpcCall(kOpenDatabase, kLiveSession | kKnownName | kSnapshotAlias,
                          pb::OpenDatabaseRequest().SerializeAsString()) +
                  RpcCall(kCountRows, kOn | (1 << 4), pb::TableRequest().SerializeAsString()) +
                  OnDb(kCloseDatabase));
  // Refusals: no session, an unknown alias, a ping.
  pb::OpenDatabaseRequest unknown;
  unknown.set_alias("NONE");
  pb::SessionRequest ping;
  // The first call has no flags, so nothing in it is replaced; the second adds the session but
  // omits kKnownName, so the alias "NONE" stays in the request.
  seeds.push_back(RpcCall(kOpenDatabase, 0, unknown.SerializeAsString()) +
                  RpcCall(kOpenDatabase, kLiveSession, unknown.SerializeAsString()) +
                  RpcCall(kPing, kLiveSession, ping.SerializeAsString()) +
                  RpcCall(kInjectFault, kLiveSession, pb::InjectFaultRequest().SerializeAsString()));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const fs::path folder = argv[1];
  Write(folder / "dictionary", DictionarySeeds());
  Write(folder / "config", ConfigSeeds());
  Write(folder / "values", ValueSeeds());
  Write(folder / "rpc", RpcSeeds());
  return 0;
}
