// The input of the request-handler fuzzer: a sequence of calls, each
//   method:u8 flags:u8 length:u16(LE) request:length bytes (an encoded
//   request message of that method)
// Flags replace parts of the request with what the run knows, so that
// mutated requests reach the engine rather than stopping at the checks.
#pragma once

#include <cstdint>
#include <string>

namespace ff::fuzz {

enum RpcMethod : std::uint8_t {
  kOpenDatabase, kCloseDatabase, kGetDictionary, kCreateTable, kRestructure, kGetTaskStatus,
  kListTables, kReadRows, kCountRows, kLocate, kInsertRow, kInsertRows, kUpdateRow,
  kInjectFault, kPing, kBeginUnit, kCommitUnit, kRollbackUnit, kHoldPress, kReleasePress,
  kCheckIntegrity, kSnapshot, kBackup, kPruneBackups, kAppendHistory, kReadHistory,
  kPressStatus, kMethodCount
};

enum RpcFlag : std::uint8_t {
  kLiveSession = 1,   // session: the run's session
  kOpenedDb = 2,      // database: one the run opened, chosen by bits 4-5
  kSampleTable = 4,   // table: the sample table
  kKnownName = 8,     // alias: the served alias (a snapshot's with kSnapshotAlias);
                      // task: the last task started
  kSnapshotAlias = 64,
};
inline int OpenedDbChoice(std::uint8_t flags) { return (flags >> 4) & 3; }

inline constexpr const char* kAlias = "fuzz";
inline constexpr const char* kSampleTableName = "items";
inline constexpr const char* kServerName = "FUZZ";

inline std::string RpcCall(RpcMethod method, std::uint8_t flags, const std::string& request) {
  std::string out;
  out += static_cast<char>(method);
  out += static_cast<char>(flags);
  out += static_cast<char>(request.size() & 0xFF);
  out += static_cast<char>((request.size() >> 8) & 0xFF);
  return out + request;
}

}  // namespace ff::fuzz
