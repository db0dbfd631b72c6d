// The press next to the data as the protocol sees it. The driver that runs
// a press lives above this library, so the program hands ZelvanRpc a runner;
// without one the Press call answers as an older server does.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ff/engine/service.h"
#include "ff/proto/zelvan.pb.h"

namespace ff::server {

// One press: the client's session (it opens only the alias asked for, and
// its units and backups follow the server's rules for a session's calls),
// the checked request, where its events go and whether to stop.
struct PressRun {
  std::shared_ptr<Service> session;
  const ::zelvan::wire::PressRequest& request;
  std::function<void(const ::zelvan::wire::PressEvent&)> send;
  std::function<bool()> interrupted;
};

// How the press ended: the outcome the client gets, the word the server
// log gives it, and what ended it abnormally (empty when nothing did).
struct PressEnd {
  ::zelvan::wire::PressOutcome outcome;
  std::string word;
  std::string error;
};

using PressRunner = std::function<PressEnd(const PressRun&)>;

}  // namespace ff::server
