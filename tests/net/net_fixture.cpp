/*
 * Builds a throwaway folder with a server configuration and its database files, and lets tests
 * reach them through a server process, an in-process engine or an updater run. The constructor
 * fixes the paths that the later steps share. StartServer has to come before Connect, which asks
 * the running server for its address. Steps checked by Must throw, so a broken setup stops the
 * test early.
 */
#include "tests/net/net_fixture.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ff/client/tcp_transport.h"
#include "ff/dictionary/field_type.h"
#include "ff/dictionary/result.h"
#include "ff/proto/protocol.h"
#include "ff/routing/engine.h"

namespace ff::net_test {

void Must(const Status& result, const std::string& what) {
  if (!result.ok())
    throw std::runtime_error(what + " failed: " + std::to_string(result.code()) + " " +
                             result.ToString());
}

RawSession::RawSession(const std::string& address, const std::string& alias) {
  namespace pb = ::zelvan::wire;
  stub = pb::Zelvan::NewStub(grpc::CreateChannel(address, grpc::InsecureChannelCredentials()));
  pb::ConnectRequest hello;
  hello.set_server_name("ACC");
  // The stream is bound to the member context, which has to outlive it; the first event read from
  // it brings the session id that the open request needs.
  stream = stub->Connect(&context, hello);
  pb::ConnectEvent event;
  if (!stream->Read(&event)) throw std::runtime_error("no handshake answer");
  Must(Status::FromCode(event.result()), "handshake");
  id = event.session();
  pb::OpenDatabaseRequest open;
  open.set_session(id);
  open.set_alias(alias);
  pb::OpenDatabaseReply reply;
  // A grpc::ClientContext serves one call only, and the member is taken by the stream. The call
  // can fail in transport, or with a result code inside a reply that arrived.
  grpc::ClientContext call;
  if (!stub->OpenDatabase(&call, open, &reply).ok()) throw std::runtime_error("open");
  Must(Status::FromCode(reply.result()), "open");
  db = reply.database();
}

DataDictionary NumberedDictionary() {
  DataDictionary dict;
  dict.AddField({"A", FieldType::String, 20});
  dict.AddField({"B", FieldType::Int32});
  dict.AddField({"C", FieldType::Double});
  dict.AddIndex({.name = "BX", .keyFields = {1}, .caseInsensitive = false});
  return dict;
}

DataDictionary NumberedWithLeadingField() {
  DataDictionary dict;
  dict.AddField({"Z", FieldType::Int32});
  const DataDictionary numbered = NumberedDictionary();
  // Only the fields are copied, giving Z, A, B, C; the index BX is not carried over.
  for (const FieldDescriptor& f : numbered.Fields()) dict.AddField(f);
  return dict;
}

std::vector<Value> NumberedRow(std::int64_t i) {
  return {"row" + std::to_string(i), i, static_cast<double>(i) / 2};
}

void FillNumbered(Service& service, DatabaseId db, const std::string& table, std::int64_t from,
                  std::int64_t count) {
  for (std::int64_t done = 0; done < count;) {
    // Splits the rows into requests within the limit: were it 1000, a count of 2500 would go as
    // 1000, 1000 and 500. A count of zero sends nothing.
    const std::int64_t n = std::min<std::int64_t>(count - done, wire::kMaxRowsPerRequest);
    std::vector<std::vector<Value>> rows;
    for (std::int64_t i = 0; i < n; ++i) rows.push_back(NumberedRow(from + done + i));
    Must(service.InsertRows(db, table, {"A", "B", "C"}, rows), "InsertRows " + table);
    done += n;
  }
}

std::vector<Row> ReadAll(Service& service, DatabaseId db, const std::string& table) {
  std::vector<Row> all, batch;
  do {
    // Resumes after the last row id collected, starting from 0. ReadRows has to replace what batch
    // held, or rows would be doubled. Only an empty batch ends the loop, so a short one is
    // followed by one more request.
    Must(service.ReadRows(db, table, all.empty() ? 0 : all.back().rowId, wire::kMaxRowsPerRequest,
                          &batch),
         "ReadRows " + table);
    all.insert(all.end(), batch.begin(), batch.end());
  } while (!batch.empty());
  return all;
}

TaskStatus WaitTask(Service& service, TaskId task, std::vector<int>* percents) {
  TaskStatus status;
  do {
    // Must checks the query, not how the task ended. The percents get one entry per poll, repeats
    // and the last one included.
    Must(service.GetTaskStatus(task, &status), "GetTaskStatus");
    if (percents) percents->push_back(status.percentDone);
  } while (!status.finished);
  return status;
}

namespace {
std::string Text(std::monostate) { return {}; }
std::string Text(bool b) { return b ? "1" : "0"; }
std::string Text(std::int64_t i) { return std::to_string(i); }
std::string Text(double d) { return std::to_string(d); }
std::string Text(const std::string& s) { return s; }

std::string FileText(const std::string& path) {
  // A file that cannot be opened gives empty text, which lets LogShows poll before the log exists.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

std::string DatabaseText(const std::string& file) {
  ServerConfig config;
  config.aliases["db"] = file;
  auto engine = CreateEngine(config);
  DatabaseId db = 0;
  Must(engine->OpenDatabase("db", &db), "open " + file);
  std::vector<std::string> tables;
  Must(engine->ListTables(db, &tables), "list");
  std::string text;
  for (const std::string& table : tables) {
    std::string dictionary;
    Must(engine->GetDictionary(db, table, &dictionary), "dictionary " + table);
    text += "\n" + table + " " + std::to_string(dictionary.size()) + ":" + dictionary;
    for (const Row& row : ReadAll(*engine, db, table)) {
      text += "\n" + std::to_string(row.rowId);
      // The variant index before each value keeps apart values with the same text, such as true
      // and the integer 1, or no value and an empty string.
      for (const Value& v : row.values)
        text += "|" + std::to_string(v.index()) + ":" +
                std::visit([](const auto& x) { return Text(x); }, v);
    }
  }
  return text;
}

NetTest::NetTest() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvan-net-XXXXXX").string();
  dir_ = mkdtemp(pattern.data());
  std::filesystem::create_directory(dir_ + "/data");
  configPath_ = dir_ + "/zelvan-server.ini";
  logPath_ = dir_ + "/server.log";
  std::ofstream(configPath_) << "[Server]\nName=ACC\nListen=127.0.0.1\n"
                                "[Aliases]\n0001=data/one.zdb\n0002=data/two.zdb\n";
  // config_ is read once here, while the server process gets the file's path; a test that rewrites
  // the file later leaves config_, and so LocalEngine, with the old aliases.
  Must(LoadServerConfig(configPath_, &config_), configPath_);
  for (const auto& [alias, path] : config_.aliases) Must(CreateDatabaseFile(path), path);
}

NetTest::~NetTest() {
  server_.reset();
  if (HasFailure()) std::cerr << "server log:\n" << ServerLog();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void NetTest::StartServer(std::vector<std::string> extraArgs, int port) {
  // Assignment alone would construct the new server while the old one still existed, a clash when
  // both use the same port or files.
  server_.reset();
  server_ = std::make_unique<ServerProcess>(configPath_, logPath_, port, std::move(extraArgs));
}

std::string NetTest::ServerLog() const { return FileText(logPath_); }

std::string NetTest::ProgramFolder(const std::string& name, const std::string& host,
                                   const std::string& protocol) const {
  const std::string folder = dir_ + "/" + name + "/";
  std::filesystem::create_directories(folder + "data");
  // copy_file throws if the target exists, so a folder name can be used once per test.
  std::filesystem::copy_file(ZELVAN_UPDATER_PATH, folder + "zelvan-updater");
  std::ofstream(folder + "Vezedovo.ini")
      << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=" << host
      << "\nAliasName=0001\nProtocol=" << protocol << "\n";
  return folder;
}

Press NetTest::RunUpdater(const std::string& folder, std::vector<std::string> args) {
  Press press;
  std::filesystem::remove(folder + "stderr.txt");
  args.insert(args.begin(), "--cli");
  press.status = RunProgram(folder + "zelvan-updater", args, folder + "stderr.txt", &press.log);
  press.errors = FileText(folder + "stderr.txt");
  return press;
}

bool NetTest::LogShows(const std::string& pattern) const {
  const std::regex expression(pattern, std::regex::multiline);
  // 500 rounds of 10 ms give about five seconds, plus the time to reread the whole log each round.
  for (int i = 0; i < 500; ++i) {
    if (std::regex_search(ServerLog(), expression)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

Client NetTest::Connect(const std::string& alias) const {
  Client client;
  Must(ConnectTcp(server_->address(), &client.service, client_), "ConnectTcp");
  Must(client->Handshake("ACC"), "Handshake");
  Must(client->OpenDatabase(alias, &client.db), "OpenDatabase " + alias);
  return client;
}

std::shared_ptr<Service> NetTest::LocalEngine() const { return CreateEngine(config_); }

}  // namespace ff::net_test
