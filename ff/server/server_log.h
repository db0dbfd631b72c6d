// The server's log: one line per event on stderr, "TIME LEVEL text" with the
// time in UTC ("2026-12-15T05:12:03Z INFO connected ..."). Under systemd,
// when stderr is the journal (JOURNAL_STREAM), a priority prefix ("<6>")
// takes the place of the time and level: the journal keeps both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ff::server {

// Trace adds gRPC's own messages (its tracers are switched on by GRPC_TRACE)
// to the server's debug events.
enum class LogLevel { Trace, Debug, Info, Warn, Error };

// Lines below `level` are dropped (Info until set).
void SetLogLevel(LogLevel level);

// Writes one line; safe from any thread.
void Log(LogLevel level, std::string_view line);
inline void LogLine(std::string_view line) { Log(LogLevel::Info, line); }

// Sends gRPC's errors through Log, and at Trace its other messages too.
void RouteGrpcLog();

// `text` with control characters and backslashes shown as \xNN, so a name
// sent by a client cannot break or forge a log line.
std::string Printable(std::string_view text);

}  // namespace ff::server
