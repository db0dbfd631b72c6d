// The server's log: one line per event on stderr.
#pragma once

#include <string>
#include <string_view>

namespace ff::server {

// Writes one line; safe from any thread.
void LogLine(std::string_view line);

// `text` with control characters and backslashes shown as \xNN, so a name
// sent by a client cannot break or forge a log line.
std::string Printable(std::string_view text);

}  // namespace ff::server
