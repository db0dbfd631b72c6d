// Requests no honest client sends, straight on the wire: each gets an error
// result, the server stays up, and nothing in the database changes.
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "ff/dictionary/result.h"
#include "ff/proto/protocol.h"
#include "ff/proto/zelvan.grpc.pb.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

namespace pb = ::zelvan::wire;

// A row of InsertRows as the transport encodes it: integers 1 to `count`.
std::string IntegerRow(int count) {
  // InsertRows carries each row as bytes, so the row is serialized here; a count of 2 yields the
  // values 1 and 2. Cases can thus send rows of the wrong length.
  pb::ValueList row;
  for (int i = 1; i <= count; ++i) row.add_values()->set_integer(i);
  return row.SerializeAsString();
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  // The generator's sequence is fixed by the C++ standard, so a given seed yields the same bytes
  // on each run and a failure can be repeated.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

class HostileRequestTest : public NetTest {
 protected:
  void SetUp() override {
    StartServer({});  // without fault injection
    const Client client = Connect();
    Must(client->CreateTable(client.db, "NUM0001", NumberedDictionary().Encode()), "create");
    FillNumbered(*client.service, client.db, "NUM0001", 0, 5);
  }

  // What a honest client sees of NUM0001.
  std::string Snapshot() {
    // A fresh connection for each snapshot: taken after the refused requests, it also shows that
    // the server still serves a new client.
    const Client client = Connect();
    std::string dictionary;
    Must(client->GetDictionary(client.db, "NUM0001", &dictionary), "dictionary");
    // The text is the dictionary's bytes, then each row's id and first value, then the table
    // names, all parted by bars, so one string comparison covers them.
    std::string text = dictionary;
    for (const Row& row : ReadAll(*client.service, client.db, "NUM0001"))
      text += "|" + std::to_string(row.rowId) + ":" + std::get<std::string>(row.values[0]);
    // The table list reveals a table left behind by a refused CreateTable, such as RND0001.
    std::vector<std::string> tables;
    Must(client->ListTables(client.db, &tables), "list");
    for (const std::string& table : tables) text += "|" + table;
    return text;
  }
};

TEST_F(HostileRequestTest, MalformedRequestsAreRefusedAndChangeNothing) {
  const std::string before = Snapshot();
  RawSession raw(server().address(), "0001");
  // A second live session on another alias; its database handle is valid, but not for raw.
  RawSession other(server().address(), "0002");
  // One character over the limit; the same string serves as alias, table name and field name.
  const std::string longName(wire::kMaxNameLength + 1, 'N');

  struct Case {
    const char* what;
    int expected;
    // Deferred, so that the requests go out one by one in the loop below. The lambdas capture raw,
    // other and longName by reference, and these outlive the loop.
    std::function<int()> send;
  };
  using S = pb::Zelvan::Stub;
  const std::vector<Case> cases = {
      {"no session", kErrNotConnected,
       [&] {
         // On starts the request with raw's own session and database, so a case spoils one part
         // and the expected code points to that part.
         auto r = raw.On<pb::TableRequest>("NUM0001");
         r.set_session(0);
         return raw.Send(&S::CountRows, r);
       }},
      {"guessed session", kErrNotConnected,
       [&] {
         auto r = raw.On<pb::TableRequest>("NUM0001");
         // Flipping the lowest bit gives the neighbouring number, 7 for 6 or 6 for 7, so it can't
         // equal raw's own id.
         r.set_session(raw.id ^ 1);
         return raw.Send(&S::CountRows, r);
       }},
      {"database of another session", kErrNotConnected,
       [&] {
         auto r = raw.On<pb::TableRequest>("NUM0001");
         r.set_database(other.db);
         return raw.Send(&S::CountRows, r);
       }},
      {"database never opened", kErrNotConnected,
       [&] {
         auto r = raw.On<pb::TableRequest>("NUM0001");
         r.set_database(987654321);
         return raw.Send(&S::CountRows, r);
       }},
      {"alias too long", kErrBadRequest,
       [&] {
         pb::OpenDatabaseRequest r;
         r.set_session(raw.id);
         // The expected code is kErrBadRequest and not kErrNoSuchAlias: the length is refused as
         // such, rather than reported as an unknown alias.
         r.set_alias(longName);
         return raw.Send(&S::OpenDatabase, r);
       }},
      {"alias as a path", kErrNoSuchAlias,
       [&] {
         pb::OpenDatabaseRequest r;
         r.set_session(raw.id);
         // Short enough to pass the length check, so it must fail as a name that is not
         // configured, not be opened as a file.
         r.set_alias("data/one.zdb");
         return raw.Send(&S::OpenDatabase, r);
       }},
      {"table name too long", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::CreateTableRequest>(longName);
         // The dictionary is valid, which leaves the name as the one reason to refuse.
         r.set_dictionary(NumberedDictionary().Encode());
         return raw.Send(&S::CreateTable, r);
       }},
      {"random dictionary bytes", kErrBadDictionary,
       [&] {
         auto r = raw.On<pb::CreateTableRequest>("RND0001");
         r.set_dictionary(RandomBytes(4096, 1));
         return raw.Send(&S::CreateTable, r);
       }},
      {"truncated dictionary", kErrBadDictionary,
       [&] {
         auto r = raw.On<pb::RestructureRequest>("NUM0001");
         const std::string stream = NumberedWithLeadingField().Encode();
         // Half of a valid stream begins like a real dictionary, so the decoder must notice that
         // the rest is missing, unlike with random bytes.
         r.set_dictionary(stream.substr(0, stream.size() / 2));
         return raw.Send(&S::Restructure, r);
       }},
      {"field map too long", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::RestructureRequest>("NUM0001");
         r.set_dictionary(NumberedWithLeadingField().Encode());
         // The loop runs from 0 through the limit, which adds one entry more than is allowed; each
         // entry is short.
         for (int i = 0; i <= wire::kMaxFieldsPerRequest; ++i) r.add_field_map("A=A");
         return raw.Send(&S::Restructure, r);
       }},
      {"field map line too long", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::RestructureRequest>("NUM0001");
         r.set_dictionary(NumberedWithLeadingField().Encode());
         // With a name limit of n this line has 2(n + 1) + 1 characters, though the map holds a
         // single entry.
         r.add_field_map(longName + "=" + longName);
         return raw.Send(&S::Restructure, r);
       }},
      {"negative row limit", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::ReadRowsRequest>("NUM0001");
         r.set_limit(-5);
         return raw.Send(&S::ReadRows, r);
       }},
      {"row missing a value", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::InsertRowsRequest>("NUM0001");
         r.add_fields("A");
         r.add_fields("B");
         r.add_rows(IntegerRow(1));
         return raw.Send(&S::InsertRows, r);
       }},
      {"row with a value too many", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::InsertRowsRequest>("NUM0001");
         r.add_fields("B");
         r.add_rows(IntegerRow(2));
         return raw.Send(&S::InsertRows, r);
       }},
      {"row that is not a value list", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::InsertRowsRequest>("NUM0001");
         r.add_fields("B");
         r.add_rows("\x0a\xff\xff\xff");
         return raw.Send(&S::InsertRows, r);
       }},
      {"too many rows", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::InsertRowsRequest>("NUM0001");
         r.add_fields("B");
         for (int i = 0; i <= wire::kMaxRowsPerRequest; ++i) r.add_rows(IntegerRow(1));
         return raw.Send(&S::InsertRows, r);
       }},
      {"too many values", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::InsertRowsRequest>("NUM0001");
         // Integer division plus one makes the total exceed the value limit while the row count
         // stays exactly at its own. Were the limits 10000 values and 1000 rows, this would give
         // 11 fields and 11000 values.
         const int fields = wire::kMaxValuesPerRequest / wire::kMaxRowsPerRequest + 1;
         for (int i = 0; i < fields; ++i) r.add_fields("B");
         for (int i = 0; i < wire::kMaxRowsPerRequest; ++i) r.add_rows(IntegerRow(fields));
         return raw.Send(&S::InsertRows, r);
       }},
      {"field name too long", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::InsertRowRequest>("NUM0001");
         r.add_values()->set_field(longName);
         return raw.Send(&S::InsertRow, r);
       }},
      {"too many values", kErrBadRequest,
       [&] {
         auto r = raw.On<pb::UpdateRowRequest>("NUM0001");
         r.set_row_id(1);
         for (int i = 0; i <= wire::kMaxFieldsPerRequest; ++i) r.add_values()->set_field("A");
         return raw.Send(&S::UpdateRow, r);
       }},
      {"text into an integer", kErrRange,
       [&] {
         auto r = raw.On<pb::UpdateRowRequest>("NUM0001");
         r.set_row_id(1);
         auto* value = r.add_values();
         value->set_field("B");
         // B holds integers, so the text is refused for its type; that it reads like SQL must make
         // no difference.
         value->mutable_value()->set_text("DROP TABLE NUM0001");
         return raw.Send(&S::UpdateRow, r);
       }},
      {"quote in a table name", kErrNoSuchTable,
       [&] { return raw.Send(&S::CountRows, raw.On<pb::TableRequest>("NUM0001\"; DROP")); }},
      {"fault injection not allowed", kErrBadRequest,
       [&] {
         // The session is valid, so the refusal comes from the server having been started without
         // the option in SetUp.
         pb::InjectFaultRequest r;
         r.set_session(raw.id);
         r.set_point(pb::FAULT_CREATE_TABLE);
         return raw.Send(&S::InjectFault, r);
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send(), c.expected) << c.what;

  // A message over the size limit is refused by the transport itself.
  const Client client = Connect();
  std::int64_t rowId = 0;
  // The value alone is a byte over the limit, before any field name or framing is added. The
  // client reports it with the same code as the server's own refusals.
  EXPECT_EQ(client->InsertRow(client.db, "NUM0001",
                              {{"A", std::string(wire::kMaxRequestBytes + 1, 'x')}}, &rowId),
            kErrBadRequest);

  // Bytes that are not the protocol at all.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(server().port()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string garbage = RandomBytes(65536, 2);
  // A partial write is enough: the server just has to receive some bytes that are not its
  // protocol.
  EXPECT_GT(write(fd, garbage.data(), garbage.size()), 0);
  close(fd);

  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(server().running());
}

// A server started with --allow-fault-injection wraps every session in the
// fault injector: a fault armed through one session fails the next matching
// call of another, once, the mid-copy fault inside the restructure's task.
TEST_F(NetTest, InjectedFaultsFailTheNextMatchingCallOfAnySession) {
  StartServer();
  const Client client = Connect();
  Must(client->CreateTable(client.db, "NUM0001", NumberedDictionary().Encode()), "create");
  FillNumbered(*client.service, client.db, "NUM0001", 0, 50);
  // Faults are armed through this session while the calls come from client, so each case crosses
  // from one session to another.
  RawSession raw(server().address(), "0001");
  const auto inject = [&](pb::FaultPoint point) {
    pb::InjectFaultRequest request;
    request.set_session(raw.id);
    request.set_point(point);
    return raw.Send(&pb::Zelvan::Stub::InjectFault, request);
  };
  // Shared between the cases: the restructure's second, successful call fills it and the task
  // status case then asks for that task, so their order matters.
  TaskId task = -1;
  TaskStatus status;
  struct Case {
    pb::FaultPoint point;
    std::function<Status()> call;
  };
  const Case cases[] = {
      {pb::FAULT_CREATE_TABLE,
       [&] { return client->CreateTable(client.db, "NUM0002", NumberedDictionary().Encode()); }},
      {pb::FAULT_RESTRUCTURE,
       [&] {
         return client->Restructure(client.db, "NUM0001", NumberedDictionary().Encode(), {},
                                    &task);
       }},
      {pb::FAULT_TASK_STATUS, [&] { return client->GetTaskStatus(task, &status); }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(inject(c.point), kOk) << c.point;
    // The first call uses up the armed fault and the same call repeated must succeed, which shows
    // that a fault fires once.
    EXPECT_EQ(c.call(), kErrInjectedFault) << c.point;
    EXPECT_EQ(c.call(), kOk) << c.point;
  }

  ASSERT_EQ(inject(pb::FAULT_RESTRUCTURE_MID_COPY), kOk);
  // Here the call itself succeeds, as the fault strikes later in the task; it appears as the
  // result that WaitTask returns.
  Must(client->Restructure(client.db, "NUM0001", NumberedWithLeadingField().Encode(),
                           {"A=A", "B=B", "C=C"}, &task),
       "restructure");
  EXPECT_EQ(WaitTask(*client.service, task).result, kErrInjectedFault);
  // The failed copy must leave the old table in place: all 50 rows, and below, the layout without
  // the leading field.
  EXPECT_EQ(ReadAll(*client.service, client.db, "NUM0001").size(), 50u);
  std::string stream;
  Must(client->GetDictionary(client.db, "NUM0001", &stream), "dictionary");
  EXPECT_TRUE(DataDictionary::Decode(stream).SameLayout(NumberedDictionary()));
  EXPECT_TRUE(LogShows(R"(^\S+ WARN fault \d+ armed by ipv4:127\.0\.0\.1:\d+ \(connection \d+\))"));
}

// Only the testing build of the server, which the tests start, can inject
// faults, and it says so; the installed zelvan-server has no such code.
TEST_F(NetTest, OnlyTheTestingServerInjectsFaultsAndSaysSo) {
  const auto binaryHolds = [](const std::string& path, const std::string& text) {
    // A file that cannot be opened reads as empty and would seem to hold no text; the runs of the
    // same path below show that it exists.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return bytes.find(text) != std::string::npos;
  };
  std::string version;
  EXPECT_EQ(RunProgram(ZELVAN_INSTALLED_SERVER_PATH, {"--version"}, logPath_, &version), 0);
  EXPECT_EQ(version.find("fault injection"), std::string::npos) << version;
  std::string out;
  // This build does not know the option, so it ends with status 2 and names it in the log.
  EXPECT_EQ(RunProgram(ZELVAN_INSTALLED_SERVER_PATH,
                       {"--config", configPath_, "--port", "0", "--allow-fault-injection"},
                       logPath_, &out),
            2);
  EXPECT_EQ(out, "");
  EXPECT_NE(ServerLog().find("--allow-fault-injection"), std::string::npos) << ServerLog();
  // The log line above can name the option by echoing the argument, so the program's own bytes
  // need not contain it.
  for (const char* text : {"FaultInjectingService", "allow-fault-injection"})
    EXPECT_FALSE(binaryHolds(ZELVAN_INSTALLED_SERVER_PATH, text)) << text;

  EXPECT_EQ(RunServer({"--version"}, logPath_, &version), 0);
  EXPECT_NE(version.find("built with fault injection, for tests only"), std::string::npos)
      << version;
  // Started with its default arguments, the testing server logs two warnings: one for how it was
  // built, one for the option being on.
  StartServer();
  EXPECT_TRUE(LogShows(R"(^\S+ WARN built with fault injection, for tests only)"));
  EXPECT_TRUE(LogShows(R"(^\S+ WARN --allow-fault-injection: every client may)"));
}

}  // namespace
}  // namespace ff::net_test
