// The faults a client may arm in the test build of zelvan-server
// (zelvan-server-testing, started with --allow-fault-injection). The
// installed zelvan-server does not link fault_hooks.cpp: it has none.
#pragma once

#include <memory>

#include "ff/dictionary/status.h"
#include "ff/engine/engine_config.h"
#include "ff/engine/service.h"
#include "ff/server/server_log.h"

namespace ff::server {

class FaultHooks {
 public:
  virtual ~FaultHooks() = default;
  // The engine wrapped so that an armed fault fails its next matching
  // call: handshakes and task status go through it.
  virtual std::shared_ptr<Service> front() const = 0;
  // An engine session wrapped the same way, sharing the armed faults.
  virtual std::shared_ptr<Service> Wrap(std::shared_ptr<Service> session) const = 0;
  // Arms the fault point `wirePoint` names; kErrBadRequest when it names none.
  virtual Status Arm(int wirePoint) = 0;
};

// Defined in fault_hooks.cpp, which only the test build links. `hooks`:
// the engine's, given in its options.
std::shared_ptr<FaultHooks> MakeFaultHooks(std::shared_ptr<Service> engine,
                                           std::shared_ptr<EngineHooks> hooks);

// What the test build says after --version and logs at every start (after
// the leading newline); empty in the installed build.
#if ZELVAN_FAULT_INJECTION
inline constexpr char kBuildNote[] =
    "\nbuilt with fault injection, for tests only: never serve real databases with it";
#else
inline constexpr char kBuildNote[] = "";
#endif

// The hooks for the engine's options of the test build when `allowed`
// (--allow-fault-injection); nullptr otherwise and always in the installed
// build.
inline std::shared_ptr<EngineHooks> EngineHooksIf([[maybe_unused]] bool allowed) {
#if ZELVAN_FAULT_INJECTION
  if (allowed) return std::make_shared<EngineHooks>();
#endif
  return nullptr;
}

// The faults of the test build when `allowed` (--allow-fault-injection),
// logged as a warning; nullptr otherwise and always in the installed build.
// `hooks`: the engine's (EngineHooksIf).
inline std::shared_ptr<FaultHooks> FaultHooksIf([[maybe_unused]] bool allowed,
                                                [[maybe_unused]] std::shared_ptr<Service> engine,
                                                [[maybe_unused]] std::shared_ptr<EngineHooks> hooks) {
#if ZELVAN_FAULT_INJECTION
  if (allowed) {
    Log(LogLevel::Warn, "--allow-fault-injection: every client may make the next create, "
                        "restructure or status query of any session fail");
    return MakeFaultHooks(std::move(engine), std::move(hooks));
  }
#endif
  return nullptr;
}

}  // namespace ff::server
