// zelvan-server: serves the aliases of zelvan-server.ini over TCP/IP.
// main reads the options and the configuration, builds the server, and
// serves until a stop signal.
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ff/proto/protocol.h"
#include "ff/proto/rpc_runtime.h"
#include "ff/routing/engine.h"
#include "ff/routing/locations.h"
#include "ff/server/alias_reload.h"
#include "ff/server/connection_limit.h"
#include "ff/server/fault_hooks.h"
#include "ff/server/server_config.h"
#include "ff/server/server_log.h"
#include "ff/server/server_security.h"
#include "ff/server/zelvan_rpc.h"
#include "ff/util/usage_line.h"
#include "ff/version/version.h"
#include "server/press_next_to_data.h"

namespace {

using ff::server::Log;
using ff::server::LogLevel;
using ff::server::LogLine;

// How long a stop waits for the steps being pressed to be committed.
constexpr std::chrono::seconds kStopGrace{30};
// A call counts as answered when its handler returns; its reply still has
// to be sent before the server is cut off.
constexpr std::chrono::seconds kReplyGrace{2};

struct ServerOptions {
  std::string configPath;
  int port = -1;  // -1: the configured port
  bool allowFaultInjection = false;
  bool checkConfig = false;
  LogLevel logLevel = LogLevel::Info;
};

// zelvan-server.ini beside the program when there is one (a build, a
// program folder), else the installed configuration.
std::string DefaultConfigPath() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto dir = error ? std::filesystem::current_path() : exe.parent_path();
  const auto beside = dir / "zelvan-server.ini";
  return std::filesystem::exists(beside, error) ? beside.string() : ZELVAN_INSTALLED_CONFIG;
}

// The command line in *options; the exit status when the program ends
// here (--help, --version, a usage error).
std::optional<int> ReadOptions(int argc, char** argv, ServerOptions* options) {
  CLI::App app{"zelvan-server: the database server of the TCP/IP protocol"};
  options->configPath = DefaultConfigPath();
  app.add_option("--config", options->configPath, "Configuration file ([Server] and [Aliases])")
      ->capture_default_str();
  app.add_option("--port", options->port,
                 "Port to listen on instead of the configured one; 0 picks a free port")
      ->check(CLI::Range(0, 65535));
#if ZELVAN_FAULT_INJECTION
  app.add_flag("--allow-fault-injection", options->allowFaultInjection,
               "Let clients make the next create, restructure or status query fail (tests only)");
#endif
  app.set_version_flag("--version", ff::VersionText("zelvan-server") + ff::server::kBuildNote);
  app.add_flag("--check-config", options->checkConfig,
               "Check the configuration (sections, keys, alias files) and exit: 0 ok, 2 problems");
  const std::map<std::string, LogLevel> levels = {
      {"trace", LogLevel::Trace}, {"debug", LogLevel::Debug}, {"info", LogLevel::Info},
      {"warn", LogLevel::Warn},   {"error", LogLevel::Error}};
  app.add_option("--log-level", options->logLevel,
                 "Least level logged: trace (also gRPC's own messages), debug, info, warn or error")
      ->transform(CLI::CheckedTransformer(levels, CLI::ignore_case))
      ->default_str("info");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return app.exit(done);
  } catch (const CLI::ParseError& usage) {
    std::fputs(ff::UsageLine("zelvan-server", usage).c_str(), stderr);
    return 2;
  }
  return std::nullopt;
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

// Loads and checks the configuration into *config; the exit status when
// the program ends here (a file that cannot be read, --check-config).
std::optional<int> ReadConfig(const ServerOptions& options, ff::ServerConfig* config) {
  if (const ff::Status loaded = ff::LoadServerConfig(options.configPath, config); !loaded.ok()) {
    Log(LogLevel::Error, loaded.message());
    return 2;
  }
  const std::vector<std::string> problems = ff::CheckServerConfig(options.configPath, *config);
  if (options.checkConfig) return ReportConfigCheck(options.configPath, problems);
  for (const std::string& problem : problems) Log(LogLevel::Warn, options.configPath + ": " + problem);
  for (const auto& [alias, value] : config->aliases)
    Log(LogLevel::Debug, "alias " + alias + ": " +
                             (ff::IsStorageUri(value) ? ff::UriWithoutPassword(value) : value));
  return std::nullopt;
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

// A server built and listening: the engine, the protocol's handlers and
// gRPC's server in front of them.
struct Serving {
  ff::ServerConfig config;
  std::optional<ff::Engine> engine;
  std::shared_ptr<ff::Service> session;  // the engine's first, which the handlers use
  std::unique_ptr<ff::server::ZelvanRpc> rpc;
  std::unique_ptr<grpc::Server> server;
};

// Builds the server `config` describes and starts it listening; the exit
// status when it cannot (the credentials, the port).
std::optional<int> BuildServer(const ServerOptions& options, ff::ServerConfig config,
                               Serving* serving) {
  const int port = options.port >= 0 ? options.port
                   : config.port >= 0 ? config.port
                                      : ff::wire::kDefaultPort;
  ff::wire::PrepareRpcRuntime();
  std::string warning;
  std::shared_ptr<grpc::ServerCredentials> credentials;
  if (const ff::Status listening = ff::server::ListenCredentials(config, &credentials, &warning);
      !listening.ok()) {
    Log(LogLevel::Error, options.configPath + ": " + listening.message());
    return 2;
  }
  if (!warning.empty()) Log(LogLevel::Warn, warning);
  const auto hooks = ff::server::EngineHooksIf(options.allowFaultInjection);
  serving->engine.emplace(config, ff::EngineOptions{.serves = true, .hooks = hooks});
  serving->session = serving->engine->NewSession();
  serving->rpc = std::make_unique<ff::server::ZelvanRpc>(
      *serving->engine, serving->session, config,
      ff::server::FaultHooksIf(options.allowFaultInjection, serving->session, hooks),
      zelvan::PressNextToData);

  grpc::ServerBuilder builder;
  ff::server::LimitConnections(config, &builder);
  int boundPort = 0;
  builder.AddListeningPort(ListenAddress(config.listen, port), credentials, &boundPort);
  builder.RegisterService(serving->rpc.get());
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
  serving->server = builder.BuildAndStart();
  if (!serving->server || boundPort == 0) {
    Log(LogLevel::Error,
        "cannot listen on " + ListenAddress(config.listen, port) +
            (config.certificate.empty() ? "" : " (or the certificate and key do not match)"));
    return 1;
  }
  std::printf("listening on %s\n", ListenAddress(config.listen, boundPort).c_str());
  std::fflush(stdout);
  serving->config = std::move(config);
  return std::nullopt;
}

// Serves until SIGTERM or SIGINT (each SIGHUP reads the aliases again),
// then stops: no new connections, running tasks finish first. The exit
// status.
int ServeUntilStopped(const std::string& configPath, const sigset_t& stopSignals,
                      Serving& serving) {
  LogLine("server \"" + serving.config.name + "\" serving " +
          std::to_string(serving.config.aliases.size()) + " alias(es) from " + configPath);
  sd_notify(0, "READY=1");

  const auto reload = [&] { ff::server::ReloadAliases(configPath, *serving.engine, &serving.config); };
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
  serving.rpc->EndSessions(kStopGrace);
  serving.rpc->AwaitCalls(std::chrono::seconds(10));
  serving.server->Shutdown(std::chrono::system_clock::now() + kReplyGrace);
  serving.server->Wait();
  serving.server.reset();
  serving.rpc->AwaitTasks();
  serving.rpc.reset();
  serving.session.reset();
  serving.engine.reset();
  LogLine("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  if (const std::optional<int> exit = ReadOptions(argc, argv, &options)) return *exit;
  ff::server::SetLogLevel(options.logLevel);
  ff::server::RouteGrpcLog();
  if (*ff::server::kBuildNote) Log(LogLevel::Warn, ff::server::kBuildNote + 1);
  ff::ServerConfig config;
  if (const std::optional<int> exit = ReadConfig(options, &config)) return *exit;
  // Before anything of gRPC starts threads, which must not take the stop
  // signals either.
  const sigset_t stopSignals = BlockStopSignals();
  Serving serving;
  if (const std::optional<int> exit = BuildServer(options, std::move(config), &serving))
    return *exit;
  return ServeUntilStopped(options.configPath, stopSignals, serving);
}
