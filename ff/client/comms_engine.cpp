/*
 * Connects a client to an engine in this process or to a server over TCP/IP. Activating a session
 * first activates its comms engine, which chooses a service, shakes hands and only then stores it;
 * closing runs down through sessions to databases. A session registers with its engine by raw
 * pointer, and whichever is destroyed first clears the link between them. A closed engine parks
 * its service, so the next activation can take it up again.
 */
#include "ff/client/components.h"
#include "ff/client/tcp_transport.h"
#include "ff/routing/engine.h"

namespace ff {
namespace {

struct ServerAddress {
  std::string name;         // compared by the handshake
  std::string hostAndPort;  // HOST or HOST:PORT
};

// "NAME@HOST[:PORT]"; the name is everything before the first '@'.
ServerAddress ParseServerName(const std::string& serverName) {
  const auto at = serverName.find('@');
  if (at == std::string::npos || at == 0)
    throw Error(kErrServerName, "Server name \"" + serverName +
                                    "\" is not of the form NAME@HOST or NAME@HOST:PORT");
  return {serverName.substr(0, at), serverName.substr(at + 1)};
}

// A new session: of the in-process engine configured in folder `where`, or
// of the server at `where`; wrapped when the options name a wrapper.
std::shared_ptr<Service> Connect(Protocol protocol, const ServerAddress& address,
                                 const std::string& where, const ClientOptions& options) {
  std::shared_ptr<Service> service;
  if (protocol == Protocol::SingleUser) {
    service = LocalEngine(where).NewSession();
  } else {
    Status connected = ConnectTcp(address.hostAndPort, &service, options);
    // A reported success without a service is turned into an error, so the TCP/IP branch does not
    // hand back a null pointer.
    if (connected.ok() && !service) connected = kErrNotConnected;
    if (!connected.ok())
      throw Error(connected.code(),
                  "server " + where + ": " +
                      (connected.message().empty() ? ResultText(connected.code())
                                                   : connected.message()));
  }
  return options.serviceWrapper ? options.serviceWrapper(std::move(service)) : service;
}

}  // namespace

std::string DescribeTarget(Protocol protocol, const std::string& serverName,
                           const std::string& alias, const std::string& configDir) {
  std::string name = serverName, endpoint;
  // A malformed server name must not stop a message from being built: the whole text then stands
  // as the name and the endpoint stays empty.
  try {
    const ServerAddress address = ParseServerName(serverName);
    name = address.name;
    endpoint = TcpEndpoint(address.hostAndPort);
  } catch (const Error&) {
  }
  const std::string quotedAlias = "alias \"" + alias + "\"";
  if (protocol == Protocol::SingleUser)
    return "protocol single-user, server \"" + name + "\", " + quotedAlias + ", " +
           LocalAliasTarget(configDir, alias);
  return "protocol TCP/IP, server \"" + name + "\" at " + endpoint + ", " + quotedAlias +
         " (the server does not name its files to clients)";
}

CommsEngine::CommsEngine(std::string engineName, ClientOptions options)
    : engineName_(std::move(engineName)), options_(std::move(options)) {}

// Sessions may outlive their engine. They are deactivated while it still exists, and the null
// pointer then tells their destructors that there is no list to leave.
CommsEngine::~CommsEngine() {
  for (Session* session : sessions_) {
    session->Deactivate();
    session->engine_ = nullptr;
  }
}

void CommsEngine::SetActive(bool active) {
  if (active == Active()) return;
  if (!active) {
    // Sessions close while service_ is still in place; it is moved to parked_ only afterwards.
    for (Session* session : sessions_) session->Deactivate();
    // The server session is kept for the next activation with the same
    // server: it carries the open unit of work and the press hold.
    parked_ = std::move(service_);
    return;
  }
  const ServerAddress address = ParseServerName(serverName_);
  // Decides whether a parked session fits: the configuration folder for single-user, the name and
  // endpoint for TCP/IP, or a fixed word for a session given to ServeFrom.
  const std::string where = served_ ? "in-process"
                            : protocol_ == Protocol::SingleUser
                                ? options_.ConfigDir()
                                : address.name + "@" + TcpEndpoint(address.hostAndPort);
  std::shared_ptr<Service> service = served_;
  // A served session comes first, then a parked one with the same `where`, and a new connection
  // last. A parked session that does not fit is dropped before the new connection is made.
  if (!service && parked_ && parkedWhere_ == where) service = std::move(parked_);
  parked_.reset();
  if (!service) service = Connect(protocol_, address, where, options_);
  // A refused handshake throws before service_ is set, so the engine stays inactive, and a parked
  // session taken up here is let go.
  if (const Status shaken = service->Handshake(address.name); !shaken.ok()) {
    const std::string server =
        protocol_ == Protocol::SingleUser ? "single-user server \"" + serverName_ + "\""
                                          : "server \"" + serverName_ + "\" at " + where;
    throw Error(shaken.code(), server + ": " + ResultText(shaken.code()));
  }
  service_ = std::move(service);
  parkedWhere_ = where;
}

// Clears both pointers, so the session is released whether the engine is active or already closed.
// One given to ServeFrom is still held by served_.
void CommsEngine::Disconnect() noexcept {
  for (Session* session : sessions_) session->Deactivate();
  service_.reset();
  parked_.reset();
}

Service& CommsEngine::service() {
  if (!service_)
    throw Error(kErrNotConnected, "Comms engine \"" + engineName_ + "\" is not connected");
  return *service_;
}

Session::Session(CommsEngine* engine, std::string sessionName)
    : engine_(engine), sessionName_(std::move(sessionName)) {
  // The engine is used without a check, so it must not be null.
  engine_->sessions_.push_back(this);
}

Session::~Session() {
  Deactivate();
  for (Database* database : databases_) database->session_ = nullptr;
  if (engine_) std::erase(engine_->sessions_, this);
}

void Session::SetActive(bool active) {
  if (active == active_) return;
  if (!active) return Deactivate();
  // The engine goes first: if its activation throws, active_ stays false. Databases closed earlier
  // are not reopened here.
  if (!engine_->Active()) engine_->SetActive(true);
  active_ = true;
}

void Session::Deactivate() noexcept {
  // Makes repeated calls harmless, as when an engine is closed and then destroyed.
  if (!active_) return;
  for (Database* database : databases_) database->Deactivate();
  active_ = false;
}

Status Session::GetTaskStatus(TaskId task, bool* finished, TaskStatus* status) {
  SetActive(true);
  TaskStatus current;
  Status asked = engine_->service().GetTaskStatus(task, &current);
  // On failure neither output is written; on success either pointer may be null if the caller does
  // not need it.
  if (!asked.ok()) return asked;
  if (finished) *finished = current.finished;
  if (status) *status = current;
  return asked;
}

}  // namespace ff
