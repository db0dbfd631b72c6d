// Process-wide settings of the RPC runtime, for every program that speaks
// the protocol.
#pragma once

namespace ff::wire {

// Call before the first channel or server is built; repeated calls are
// harmless. The system's Abseil is a debug build in one respect: every lock
// of gRPC's is entered into a process-wide lock-order graph, under a lock of
// its own. That tracking is switched off here, as a release build has it.
void PrepareRpcRuntime();

}  // namespace ff::wire
