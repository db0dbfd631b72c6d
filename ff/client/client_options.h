// What a client is given at construction and hands down to the transports
// it opens: where its configuration is, how long a call may take, and an
// optional wrapper around every service it connects to.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ff/engine/service.h"

namespace ff {

// Wraps a service a comms engine connects to (tests and tracing: a
// ForwardingService that watches the calls).
using ServiceWrapper = std::function<std::shared_ptr<Service>(std::shared_ptr<Service>)>;

// The running program's folder, with a trailing '/'.
std::string ProgramDir();

struct ClientOptions {
  // Folder of the program's configuration: the single-user transport's
  // zelvan-server.ini and the TCP/IP transport's certificate files. Empty:
  // the running program's folder.
  std::string configDir{};
  // The deadline of every TCP/IP call; a call without an answer by then
  // fails with kErrTimeout. A long task is not a long call: its status is
  // polled, each query with this deadline.
  std::chrono::milliseconds callTimeout{30000};
  // Applied to every service connected to; empty for none.
  ServiceWrapper serviceWrapper{};

  // configDir, or the program's folder when it is empty.
  std::string ConfigDir() const { return configDir.empty() ? ProgramDir() : configDir; }
};

}  // namespace ff
