// A folder with zelvan-server.ini (server "ACC", aliases "0001" and "0002",
// each a fresh database file), a zelvan-server serving it, and clients
// connected over TCP/IP.
#pragma once

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ff/client/client_options.h"
#include "ff/dictionary/dictionary.h"
#include "ff/server/server_config.h"
#include "ff/engine/service.h"
#include "ff/proto/zelvan.grpc.pb.h"
#include "ff/server/server_process.h"

namespace ff::net_test {

using server::RunProgram;
using server::RunServer;
using server::ServerProcess;

// Throws when `result` is not kOk, naming `what`.
void Must(const Status& result, const std::string& what);

// One connection with one database open.
struct Client {
  std::shared_ptr<Service> service;
  DatabaseId db = 0;
  Service* operator->() const { return service.get(); }
};

// Table "A String 20, B Int32, C Double" and its rows: A "row<i>", B i, C i/2.
DataDictionary NumberedDictionary();
std::vector<Value> NumberedRow(std::int64_t i);
void FillNumbered(Service& service, DatabaseId db, const std::string& table, std::int64_t from,
                  std::int64_t count);
// The numbered dictionary with a field put in front: a full-copy restructure.
DataDictionary NumberedWithLeadingField();

// Every row, read in batches as large as a request may ask for.
std::vector<Row> ReadAll(Service& service, DatabaseId db, const std::string& table);
// Polls until the task finishes; each percent seen goes to `percents`.
TaskStatus WaitTask(Service& service, TaskId task, std::vector<int>* percents = nullptr);

// Every table's dictionary and rows of a database file, as text.
std::string DatabaseText(const std::string& file);

// A session opened by hand (server "ACC", `alias` open): the connection
// stream stays open while it lives.
struct RawSession {
  using Stub = ::zelvan::wire::Zelvan::Stub;
  std::unique_ptr<Stub> stub;
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientReader<::zelvan::wire::ConnectEvent>> stream;
  std::uint64_t id = 0;
  std::uint64_t db = 0;

  RawSession(const std::string& address, const std::string& alias);
  ~RawSession() { context.TryCancel(); }

  // Sends one request; the result it carries back.
  template <class Request, class Reply>
  int Send(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
           const Request& request) {
    grpc::ClientContext call;
    Reply reply;
    const grpc::Status status = (stub.get()->*method)(&call, request, &reply);
    if (!status.ok()) throw std::runtime_error("transport: " + status.error_message());
    return reply.result();
  }

  template <class Request>
  Request On(const std::string& table) const {
    Request request;
    request.set_session(id);
    request.set_database(db);
    request.set_table(table);
    return request;
  }
};

// A run of zelvan-updater --cli: exit status, log (stdout) and errors.
struct Press {
  int status = -1;
  std::string log, errors;
};

class NetTest : public ::testing::Test {
 protected:
  NetTest();
  ~NetTest() override;

  // Fault injection is on unless `extraArgs` says otherwise.
  void StartServer(std::vector<std::string> extraArgs = {"--allow-fault-injection"}, int port = 0);
  ServerProcess& server() { return *server_; }
  std::string ServerLog() const;
  // Waits (a few seconds at most) until a line of the server log matches
  // the regular expression `pattern`.
  bool LogShows(const std::string& pattern) const;
  // "ACC@127.0.0.1:PORT".
  std::string ServerName() const { return "ACC@" + server_->address(); }

  // Connects with `client_` (handshake with "ACC") and opens `alias`.
  Client Connect(const std::string& alias = "0001") const;
  // A program folder dir_/NAME/ holding the updater and its Vezedovo.ini
  // (server "ACC" at `host`, alias 0001, `protocol` TCPIP or LOCAL).
  std::string ProgramFolder(const std::string& name, const std::string& host,
                            const std::string& protocol) const;
  // Runs the updater of a program folder headless (with `args` after
  // --cli), to its end.
  static Press RunUpdater(const std::string& folder, std::vector<std::string> args = {});

  // The same folder served by an engine inside this process (with the
  // server stopped), for laying down large tables quickly.
  std::shared_ptr<Service> LocalEngine() const;

  std::string dir_, configPath_, logPath_;
  ServerConfig config_;
  std::unique_ptr<ServerProcess> server_;
  ClientOptions client_;  // of the connections Connect makes
};

}  // namespace ff::net_test
