/*
 * Turns off Abseil's mutex deadlock detection for the whole process.
 */
#include "ff/proto/rpc_runtime.h"

#include <absl/synchronization/mutex.h>

namespace ff::wire {

void PrepareRpcRuntime() { absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore); }

}  // namespace ff::wire
