// zelvan-server: serves the aliases of zelvan-server.ini over TCP/IP.
#include <grpcpp/grpcpp.h>
#include <pthread.h>
#include <signal.h>
#include <systemd/sd-daemon.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ff/engine/engine.h"
#include "ff/server/server_config.h"
#include "ff/proto/protocol.h"
#include "ff/server/alias_reload.h"
#include "ff/server/server_log.h"
#include "ff/server/server_security.h"
#include "ff/server/zelvan_rpc.h"
#include "ff/version/version.h"

namespace {

using ff::server::Log;
using ff::server::LogLevel;
using ff::server::LogLine;

// How long a stop waits for the steps being pressed to be committed.
constexpr std::chrono::seconds kStopGrace{30};

std::string DefaultConfigPath() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto dir = error ? std::filesystem::current_path() : exe.parent_path();
  return (dir / "zelvan-server.ini").string();
}

std::string ListenAddress(const std::string& host, int port) {
  const bool bareIpv6 = host.find(':') != std::string::npos && host.front() != '[';
  return (bareIpv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Blocks the stop signals and SIGHUP in every thread; the main thread
// waits for them.
sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// The name of the stop signal that arrived; each SIGHUP on the way runs
// `hangup`.
std::string AwaitStopSignal(const sigset_t& signals, const std::function<void()>& hangup) {
  for (;;) {
    int signal = 0;
    sigwait(&signals, &signal);
    if (signal != SIGHUP) return signal == SIGTERM ? "SIGTERM" : "SIGINT";
    if (hangup) hangup();
  }
}

// --check-config: the problems on stdout, then a summary; 0 when there are none.
int ReportConfigCheck(const std::string& path, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) std::printf("%s: %s\n", path.c_str(), problem.c_str());
  if (problems.empty())
    std::printf("%s: ok\n", path.c_str());
  else
    std::printf("%s: %zu problem(s)\n", path.c_str(), problems.size());
  return problems.empty() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zelvan-server: the database server of the TCP/IP protocol"};
  std::string configPath = DefaultConfigPath();
  int port = -1;
  bool allowFaultInjection = false;
  bool checkConfig = false;
  LogLevel logLevel = LogLevel::Info;
  app.add_option("--config", configPath, "Configuration file ([Server] and [Aliases])")
      ->capture_default_str();
  app.add_option("--port", port,
                 "Port to listen on instead of the configured one; 0 picks a free port")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--allow-fault-injection", allowFaultInjection,
               "Let clients make the next create, restructure or status query fail (tests only)");
  app.set_version_flag("--version", ff::VersionText("zelvan-server"));
  app.add_flag("--check-config", checkConfig,
               "Check the configuration (sections, keys, alias files) and exit: 0 ok, 2 problems");
  const std::map<std::string, LogLevel> levels = {
      {"debug", LogLevel::Debug}, {"info", LogLevel::Info}, {"warn", LogLevel::Warn},
      {"error", LogLevel::Error}};
  app.add_option("--log-level", logLevel, "Least level logged: debug, info, warn or error")
      ->transform(CLI::CheckedTransformer(levels, CLI::ignore_case))
      ->default_str("info");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return app.exit(done);
  } catch (const CLI::ParseError& usage) {
    std::fprintf(stderr, "zelvan-server: %s\n\n%s", usage.what(), app.help().c_str());
    return 2;
  }
  ff::server::SetLogLevel(logLevel);
  ff::server::RouteGrpcLog();

  ff::ServerConfig config;
  if (const ff::Status loaded = ff::LoadServerConfig(configPath, &config); !loaded.ok()) {
    Log(LogLevel::Error, "cannot read " + configPath + ": " + loaded.message());
    return 2;
  }
  const std::vector<std::string> problems = ff::CheckServerConfig(configPath, config);
  if (checkConfig) return ReportConfigCheck(configPath, problems);
  for (const std::string& problem : problems) Log(LogLevel::Warn, configPath + ": " + problem);
  if (port < 0) port = config.port >= 0 ? config.port : ff::wire::kDefaultPort;

  // Before anything of gRPC starts threads, which must not take the stop
  // signals either.
  const sigset_t stopSignals = BlockStopSignals();
  std::string warning;
  std::shared_ptr<grpc::ServerCredentials> credentials;
  if (const ff::Status listening = ff::server::ListenCredentials(config, &credentials, &warning);
      !listening.ok()) {
    Log(LogLevel::Error, configPath + ": " + listening.message());
    return 2;
  }
  if (!warning.empty()) Log(LogLevel::Warn, warning);
  std::shared_ptr<ff::Service> engine = ff::CreateEngine(config, {.serves = true});
  auto rpc = std::make_unique<ff::server::ZelvanRpc>(engine, config, allowFaultInjection);

  grpc::ServerBuilder builder;
  int boundPort = 0;
  builder.AddListeningPort(ListenAddress(config.listen, port), credentials, &boundPort);
  builder.RegisterService(rpc.get());
  // Each session holds a thread while it lasts, and each call being
  // answered one more; past them a call is refused rather than decoded.
  grpc::ResourceQuota quota("zelvan-server");
  quota.SetMaxThreads(config.maxSessions + ff::wire::kCallThreads);
  builder.SetResourceQuota(quota);
  builder.SetMaxReceiveMessageSize(ff::wire::kMaxRequestBytes);
  builder.SetMaxSendMessageSize(ff::wire::kMaxMessageBytes);
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);        // a taken port is an error
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 60000);  // finds vanished clients
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20000);
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 5000);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || boundPort == 0) {
    Log(LogLevel::Error,
        "cannot listen on " + ListenAddress(config.listen, port) +
            (config.certificate.empty() ? "" : " (or the certificate and key do not match)"));
    return 1;
  }
  std::printf("listening on %s\n", ListenAddress(config.listen, boundPort).c_str());
  std::fflush(stdout);
  LogLine("server \"" + config.name + "\" serving " + std::to_string(config.aliases.size()) +
          " alias(es) from " + configPath);
  sd_notify(0, "READY=1");

  const auto reload = [&] { ff::server::ReloadAliases(configPath, *engine, &config); };
  LogLine("stopping on " + AwaitStopSignal(stopSignals, reload) +
          ": no new connections, running tasks finish first");
  // A second signal ends the process at once; the engine's tasks are atomic,
  // so the files are left as a kill would leave them: consistent.
  std::thread([stopSignals] {
    Log(LogLevel::Warn, "stopped at once on " + AwaitStopSignal(stopSignals, nullptr) + ", running tasks abandoned");
    std::_Exit(1);
  }).detach();
  // Sessions end first, so calls still coming get a refusal; the calls
  // being answered are let finish (a call held up behind a running task
  // finishes with it) before the rest are cut off.
  rpc->EndSessions(kStopGrace);
  rpc->AwaitCalls(std::chrono::seconds(10));
  server->Shutdown(std::chrono::system_clock::now());
  server->Wait();
  server.reset();
  rpc->AwaitTasks();
  rpc.reset();
  engine.reset();
  LogLine("stopped");
  return 0;
}
