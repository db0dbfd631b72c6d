// zelvan-server's request handlers, called in-process with requests decoded
// from the fuzz input (see rpc_input.h), against a real engine serving a
// small database that each run starts afresh from a sample file. The
// session is opened through an in-process channel of a gRPC server that
// listens nowhere; the other calls go to the handlers directly.
//   - every call answers with a known result code;
//   - replies carry outputs only on success;
//   - after the run's units are rolled back, the file passes its integrity
//     check.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "ff/routing/engine.h"
#include "ff/server/server_log.h"
#include "ff/server/zelvan_rpc.h"
#include "fuzz_check.h"
#include "rpc_input.h"
#include "sample_stream.h"
#include "scratch.h"

namespace fs = std::filesystem;
namespace pb = ::zelvan::wire;
using ff::server::ZelvanRpc;
using namespace ff::fuzz;

namespace {

// Bounds the work of one input; bytes after the 24th call are ignored.
constexpr int kMaxCalls = 24;
// A session lives this many runs (or until it has taken this many
// snapshots), then a fresh one takes its place.
constexpr int kRunsPerSession = 200;
constexpr int kSnapshotsPerSession = 20;

// The sample database: the table "items" with a few rows.
void MakeSample(const fs::path& file) {
  FUZZ_CHECK(ff::CreateDatabaseFile(file.string()) == ff::kOk);
  ff::ServerConfig config;
  config.aliases["sample"] = file.string();
  std::shared_ptr<ff::Service> engine = ff::CreateEngine(config);
  ff::DatabaseId db = 0;
  FUZZ_CHECK(engine->OpenDatabase("sample", &db) == ff::kOk);
  FUZZ_CHECK(engine->CreateTable(db, kSampleTableName, SampleItemsStream()) == ff::kOk);
  const std::vector<std::string> fields = {"Name", "Count", "Small", "Price", "Day",
                                           "Stamp", "Flag", "Notes"};
  // Values at the edges: the largest 32-bit and 16-bit integers, nulls (monostate), an empty text,
  // a leap day, letters outside ASCII, and two names that differ only in case.
  const std::vector<std::vector<ff::Value>> rows = {
      {std::string("Stan"), std::int64_t{3}, std::int64_t{-2}, 12.5, std::string("2024-02-29"),
       std::string("2024-02-29T10:00:00"), true, std::string("první")},
      {std::string("Šňůra"), std::int64_t{-7}, std::monostate{}, 0.25, std::monostate{},
       std::monostate{}, false, std::string()},
      {std::string("stan"), std::int64_t{2147483647}, std::int64_t{32767}, -1e9,
       std::string("1999-12-31"), std::string("1999-12-31T23:59:59"), std::monostate{},
       std::string("x")}};
  FUZZ_CHECK(engine->InsertRows(db, kSampleTableName, fields, rows) == ff::kOk);
  // Closed before any run, because StartRun copies this file.
  FUZZ_CHECK(engine->CloseDatabase(db) == ff::kOk);
}

// Keeps one engine, one handler object and one gRPC server for the life of the process. Run takes
// an input through StartRun, a series of Call and EndRun. The file, the alias, the opened
// databases, the snapshot alias and the task belong to one run; the session outlives it and is
// replaced by Reconnect. Within a run, results of successful calls are remembered so that
// Substitute can put them into later requests, which lets random bytes reach past the first check
// of an id.
class Harness {
 public:
  Harness() {
    root_ = ScratchFolder("zelvan-fuzz-rpc");
    sample_ = root_ / "sample.zdb";
    folder_ = root_ / "run";
    // The sample is made by an engine of its own, before the serving engine exists.
    MakeSample(sample_);
    // ZELVAN_FUZZ_LOG=1: the server's log and each call with its result.
    trace_ = std::getenv("ZELVAN_FUZZ_LOG") != nullptr;
    ff::server::SetLogLevel(trace_ ? ff::server::LogLevel::Debug : ff::server::LogLevel::Error);
    ff::ServerConfig config;
    config.name = kServerName;
    config.maxSessions = 4;
    // The engine starts without aliases; each run gives it one through ReplaceAliases and takes it
    // away at the end.
    handle_.emplace(config, ff::EngineOptions{.serves = true});
    engine_ = handle_->NewSession();
    // With no fault source given, InjectFault has to refuse, which Call checks.
    rpc_ = std::make_unique<ZelvanRpc>(*handle_, engine_, config, /*faults=*/nullptr);
    grpc::ServerBuilder builder;
    builder.RegisterService(rpc_.get());
    server_ = builder.BuildAndStart();
    FUZZ_CHECK(server_ != nullptr);
    stub_ = pb::Zelvan::NewStub(server_->InProcessChannel(grpc::ChannelArguments()));
  }

  // The input is a row of calls, each with a header of four bytes: method, flags, and the length
  // of the body, low byte first. The bytes 2, 1, 3, 0 announce method 2 with flags 1 and a body of
  // 3 bytes, so the next header starts 7 bytes further on.
  void Run(const std::uint8_t* data, std::size_t size) {
    const auto start = std::chrono::steady_clock::now();
    StartRun();
    const auto started = std::chrono::steady_clock::now();
    std::size_t pos = 0;
    // The subtraction is unsigned but cannot wrap: the length is cut to what is left, so pos never
    // passes size.
    for (int calls = 0; calls < kMaxCalls && size - pos >= 4; ++calls) {
      const std::uint8_t method = data[pos], flags = data[pos + 1];
      // A length beyond the input is cut: 500 announced with 10 bytes left takes those 10.
      const std::size_t length = std::min<std::size_t>(data[pos + 2] | (data[pos + 3] << 8),
                                                       size - pos - 4);
      // The remainder makes any byte name a method, so no input is lost to an unknown number.
      Call(method % kMethodCount, flags,
           std::string(reinterpret_cast<const char*>(data + pos + 4), length));
      pos += 4 + length;
    }
    const auto called = std::chrono::steady_clock::now();
    EndRun();
    if (trace_) {
      const auto us = [](auto d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
      };
      std::fprintf(stderr, "run: start %lld us, calls %lld us, end %lld us\n", us(started - start),
                   us(called - started), us(std::chrono::steady_clock::now() - called));
    }
  }

 private:
  // The session comes first, then the file, then the alias, so that the alias never names a file
  // that is not there yet.
  void StartRun() {
    if (session_ == 0 || runsOnSession_ >= kRunsPerSession) Reconnect();
    ++runsOnSession_;
    // The same folder each run, made anew: the last run let go of its file.
    std::error_code ec;
    // The error is not looked at here: if data.zdb were still there, copy_file below would throw,
    // as it does not overwrite by default.
    fs::remove_all(folder_, ec);
    fs::create_directories(folder_);
    fs::copy_file(sample_, folder_ / "data.zdb");
    handle_->ReplaceAliases({{kAlias, (folder_ / "data.zdb").string()}});
    opened_.clear();
    snapshot_.clear();
    // The id sent for a task until a Restructure of this run succeeds.
    task_ = -1;
  }

  // The order matters: background tasks finish, open units are rolled back, the file is checked,
  // and only then are the databases closed and the alias withdrawn. The check needs a database
  // that is still open, and the next run needs a file nobody holds.
  void EndRun() {
    // A Restructure may still be working on the file; rolling back or checking beside it would
    // make the outcome depend on timing.
    rpc_->AwaitTasks();
    for (ff::DatabaseId db : opened_) {
      pb::DatabaseRequest request;
      request.set_session(session_);
      request.set_database(db);
      // Rolls back until the handler refuses, as it does when no unit is left; the limit of four
      // ends the loop even if it kept answering ok.
      for (int i = 0; i < 4 && Answer(&ZelvanRpc::RollbackUnit, request) == ff::kOk; ++i) {
      }
      // The session lives on into the next run, so a hold taken by the input is given back here. A
      // refusal, when there is none, is ignored.
      Answer(&ZelvanRpc::ReleasePress, request);
    }
    // Whatever the calls did, the served file is sound.
    if (!opened_.empty()) {
      pb::IntegrityRequest request;
      request.set_session(session_);
      request.set_database(opened_.front());
      pb::IntegrityReply reply;
      grpc::ServerContext context;
      rpc_->CheckIntegrity(&context, &request, &reply);
      // Only damage breaks the property; another refusal passes. The finding is printed first
      // because FUZZ_CHECK prints just its condition.
      if (reply.result() == ff::kErrDamaged) {
        std::fprintf(stderr, "damaged: %s\n", reply.finding().c_str());
        FUZZ_CHECK(reply.result() != ff::kErrDamaged);
      }
    }
    for (ff::DatabaseId db : opened_) {
      pb::DatabaseRequest request;
      request.set_session(session_);
      request.set_database(db);
      Answer(&ZelvanRpc::CloseDatabase, request);
    }
    // The file is let go (a served file stays open until its alias goes),
    // so the next run opens its fresh copy.
    handle_->ReplaceAliases({});
    // A snapshot is the session's until it ends: a few may gather.
    if (!snapshot_.empty() && ++snapshots_ >= kSnapshotsPerSession)
      runsOnSession_ = kRunsPerSession;
  }

  // Ends the old session, if there is one, and waits until the server has dropped it before asking
  // for a new one, so that sessions do not pile up against maxSessions.
  void Reconnect() {
    if (session_ != 0) {
      // The session hangs on this stream. Finish brings the cancelled call to its end before its
      // context is replaced below.
      connect_->TryCancel();
      stream_->Finish();
      // The stream's handler notices the cancel within its check interval.
      pb::SessionRequest ping;
      ping.set_session(session_);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // A refused Ping shows that the session is gone; if it still answers after 5 seconds, the
      // run aborts.
      while (Answer(&ZelvanRpc::Ping, ping) == ff::kOk) {
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    // A gRPC client context serves a single call, so each Connect gets a new one.
    connect_ = std::make_unique<grpc::ClientContext>();
    pb::ConnectRequest request;
    request.set_server_name(kServerName);
    stream_ = stub_->Connect(connect_.get(), request);
    pb::ConnectEvent event;
    // The first event carries the session's id. The stream is then left open, since ending it
    // would end the session.
    FUZZ_CHECK(stream_->Read(&event) && event.result() == ff::kOk && event.session() != 0);
    session_ = event.session();
    runsOnSession_ = 0;
    snapshots_ = 0;
  }

  // The one way from a typed request to its handler, with the checks that hold for every call.
  // Refusals are told in the reply's result; the gRPC status must be ok even then.
  template <class Request, class Reply>
  int Answer(grpc::Status (ZelvanRpc::*handler)(grpc::ServerContext*, const Request*, Reply*),
             const Request& request, Reply* reply) {
    grpc::ServerContext context;
    FUZZ_CHECK((rpc_.get()->*handler)(&context, &request, reply).ok());
    const int result = reply->result();
    // kErrBusy is the upper end of the known codes: a code numbered above it would abort here
    // until this bound is moved.
    FUZZ_CHECK(result >= ff::kOk && result <= ff::kErrBusy);
    // Outputs only on success.
    if (result != ff::kOk) {
      // A refusal must equal, byte for byte, a reply that holds only the result. A refused
      // OpenDatabase that also set a database id of 3 would serialize differently and abort.
      Reply bare;
      bare.set_result(result);
      // The refusals that name a holder or a finding carry that alone.
      if constexpr (std::is_same_v<Reply, pb::HoldPressReply>) {
        if (result == ff::kErrPressHeld) *bare.mutable_holder() = reply->holder();
      }
      if constexpr (std::is_same_v<Reply, pb::IntegrityReply>) {
        if (result == ff::kErrDamaged) bare.set_finding(reply->finding());
      }
      FUZZ_CHECK(reply->SerializeAsString() == bare.SerializeAsString());
    }
    return result;
  }
  // For calls of which only the result matters; the reply goes through the same checks.
  template <class Request, class Reply>
  int Answer(grpc::Status (ZelvanRpc::*handler)(grpc::ServerContext*, const Request*, Reply*),
             const Request& request) {
    Reply reply;
    return Answer(handler, request, &reply);
  }

  // Fills the parts the flags name (see rpc_input.h).
  void Substitute(std::uint8_t flags, google::protobuf::Message* request) const {
    // Fields are found by name through reflection, so one function serves all request types, and a
    // request without the field is left alone. The setters demand the exact type: a "database"
    // that is not a uint64 would abort.
    const auto* descriptor = request->GetDescriptor();
    const auto* reflection = request->GetReflection();
    using Field = google::protobuf::FieldDescriptor;
    if (const Field* f = descriptor->FindFieldByName("session"); f && (flags & kLiveSession))
      reflection->SetUInt64(request, f, session_);
    // The remainder keeps the index in range: a choice of 3 with two databases opened takes
    // opened_[1]. With none opened, the id from the bytes stays.
    if (const Field* f = descriptor->FindFieldByName("database");
        f && (flags & kOpenedDb) && !opened_.empty())
      reflection->SetUInt64(request, f, opened_[OpenedDbChoice(flags) % opened_.size()]);
    if (const Field* f = descriptor->FindFieldByName("table"); f && (flags & kSampleTable))
      reflection->SetString(request, f, kSampleTableName);
    // The snapshot's alias needs both flags and a snapshot taken in this run; otherwise the
    // sample's alias is sent.
    if (const Field* f = descriptor->FindFieldByName("alias"); f && (flags & kKnownName))
      reflection->SetString(request, f,
                            (flags & kSnapshotAlias) && !snapshot_.empty() ? snapshot_ : kAlias);
    // Shares its flag with the alias above.
    if (const Field* f = descriptor->FindFieldByName("task"); f && (flags & kKnownName))
      reflection->SetInt32(request, f, task_);
  }

  // Turns raw bytes into a request of the handler's type, passes it on to Answer and, when
  // tracing, prints both sides cut to 200 characters.
  template <class Request, class Reply>
  int Decoded(grpc::Status (ZelvanRpc::*handler)(grpc::ServerContext*, const Request*, Reply*),
              std::uint8_t flags, const std::string& bytes, Reply* reply) {
    Request request;
    request.ParseFromString(bytes);  // a partial parse is sent as it is
    // Done after the parse, so the live values replace whatever the bytes held in those fields.
    Substitute(flags, &request);
    const auto start = std::chrono::steady_clock::now();
    const int result = Answer(handler, request, reply);
    if (trace_)
      std::fprintf(stderr, "%s {%s} -> {%s} (%lld us)\n", Request::descriptor()->name().c_str(),
                   request.ShortDebugString().substr(0, 200).c_str(),
                   reply->ShortDebugString().substr(0, 200).c_str(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count()));
    return result;
  }
  template <class Request, class Reply>
  int Decoded(grpc::Status (ZelvanRpc::*handler)(grpc::ServerContext*, const Request*, Reply*),
              std::uint8_t flags, const std::string& bytes) {
    Reply reply;
    return Decoded(handler, flags, bytes, &reply);
  }

  // One case per method number; without a default, a number added to rpc_input.h but not here
  // would do nothing. Cases with a reply of their own either keep an id for later calls or check
  // the outputs.
  void Call(int method, std::uint8_t flags, const std::string& bytes) {
    switch (method) {
      case kOpenDatabase: {
        pb::OpenDatabaseReply reply;
        // Remembered for later calls and for EndRun, which rolls back and closes each one.
        if (Decoded(&ZelvanRpc::OpenDatabase, flags, bytes, &reply) == ff::kOk)
          opened_.push_back(reply.database());
        break;
      }
      // The id stays in opened_, so later calls may also be sent to a database that is already
      // closed.
      case kCloseDatabase: Decoded(&ZelvanRpc::CloseDatabase, flags, bytes); break;
      case kGetDictionary: {
        pb::DictionaryReply reply;
        // Decode throws on a bad stream and nothing here catches it, so such a reply ends the
        // process like a failed check.
        if (Decoded(&ZelvanRpc::GetDictionary, flags, bytes, &reply) == ff::kOk)
          ff::DataDictionary::Decode(reply.dictionary());  // a stream the engine gives decodes
        break;
      }
      case kCreateTable: Decoded(&ZelvanRpc::CreateTable, flags, bytes); break;
      case kRestructure: {
        pb::RestructureReply reply;
        // Only the latest task is kept for later status calls.
        if (Decoded(&ZelvanRpc::Restructure, flags, bytes, &reply) == ff::kOk)
          task_ = reply.task();
        break;
      }
      case kGetTaskStatus: {
        pb::TaskStatusReply reply;
        if (Decoded(&ZelvanRpc::GetTaskStatus, flags, bytes, &reply) == ff::kOk)
          FUZZ_CHECK(reply.percent_done() >= 0 && reply.percent_done() <= 100);
        break;
      }
      case kListTables: Decoded(&ZelvanRpc::ListTables, flags, bytes); break;
      case kReadRows: {
        pb::RowsReply reply;
        if (Decoded(&ZelvanRpc::ReadRows, flags, bytes, &reply) == ff::kOk)
          FUZZ_CHECK(reply.rows_size() <= ff::wire::kMaxRowsPerRequest);
        break;
      }
      case kCountRows: Decoded(&ZelvanRpc::CountRows, flags, bytes); break;
      case kLocate: Decoded(&ZelvanRpc::Locate, flags, bytes); break;
      case kInsertRow: Decoded(&ZelvanRpc::InsertRow, flags, bytes); break;
      case kInsertRows: Decoded(&ZelvanRpc::InsertRows, flags, bytes); break;
      case kUpdateRow: Decoded(&ZelvanRpc::UpdateRow, flags, bytes); break;
      case kInjectFault:
        // The handlers were built without faults, so success here would itself be a broken
        // property.
        FUZZ_CHECK(Decoded(&ZelvanRpc::InjectFault, flags, bytes) != ff::kOk);
        break;
      case kPing: Decoded(&ZelvanRpc::Ping, flags, bytes); break;
      case kBeginUnit: Decoded(&ZelvanRpc::BeginUnit, flags, bytes); break;
      case kCommitUnit: Decoded(&ZelvanRpc::CommitUnit, flags, bytes); break;
      case kRollbackUnit: Decoded(&ZelvanRpc::RollbackUnit, flags, bytes); break;
      case kHoldPress: Decoded(&ZelvanRpc::HoldPress, flags, bytes); break;
      case kReleasePress: Decoded(&ZelvanRpc::ReleasePress, flags, bytes); break;
      case kCheckIntegrity: Decoded(&ZelvanRpc::CheckIntegrity, flags, bytes); break;
      case kSnapshot: {
        pb::SnapshotReply reply;
        // A later snapshot replaces this one as the alias that Substitute offers.
        if (Decoded(&ZelvanRpc::Snapshot, flags, bytes, &reply) == ff::kOk)
          snapshot_ = reply.alias();
        break;
      }
      case kBackup: {
        // Whatever the release says, the copy lands in the backup folder.
        pb::BackupReply reply;
        if (Decoded(&ZelvanRpc::Backup, flags, bytes, &reply) == ff::kOk)
          FUZZ_CHECK(fs::path(reply.file()).parent_path() == folder_ / "backups");
        break;
      }
      case kPruneBackups: Decoded(&ZelvanRpc::PruneBackups, flags, bytes); break;
      case kAppendHistory: Decoded(&ZelvanRpc::AppendHistory, flags, bytes); break;
      case kReadHistory: Decoded(&ZelvanRpc::ReadHistory, flags, bytes); break;
      case kPressStatus: Decoded(&ZelvanRpc::PressStatus, flags, bytes); break;
    }
  }
  // sample_ is only copied once it is made; the runs work in folder_, which is emptied each time.
  fs::path root_, sample_, folder_;
  // Optional so that the constructor can build it after the sample and the log level are in place.
  std::optional<ff::Engine> handle_;
  std::shared_ptr<ff::Service> engine_;
  std::unique_ptr<ZelvanRpc> rpc_;
  std::unique_ptr<grpc::Server> server_;
  std::unique_ptr<pb::Zelvan::Stub> stub_;
  // The context and the stream of the Connect call belong together and last as long as the
  // session.
  std::unique_ptr<grpc::ClientContext> connect_;
  std::unique_ptr<grpc::ClientReader<pb::ConnectEvent>> stream_;
  ff::server::SessionId session_ = 0;
  // EndRun sets this to its limit to make the next StartRun reconnect early.
  int runsOnSession_ = 0;
  int snapshots_ = 0;
  // Ids from this run's successful OpenDatabase calls, oldest first; EndRun checks the file
  // through the first.
  std::vector<ff::DatabaseId> opened_;
  std::string snapshot_;
  ff::TaskId task_ = -1;
  bool trace_ = false;
};

// Set once by LLVMFuzzerInitialize, which libFuzzer calls before the first input.
Harness* harness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Never destroyed: its threads may still run when libFuzzer exits.
  harness = new Harness;
  return 0;
}

// One input is one run. The engine, the gRPC server and usually the session carry over from the
// run before, so a failure can depend on earlier inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  harness->Run(data, size);
  return 0;
}
