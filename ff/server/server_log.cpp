/*
 * Builds each log line as one string and writes it to stderr under a lock, so lines from different
 * threads do not mix. The threshold is an atomic that Log reads before it formats anything. gRPC's
 * messages take the same path through a callback that escapes them first. RouteGrpcLog reads the
 * threshold once, so SetLogLevel has to run before it for gRPC's verbosity to follow the chosen
 * level.
 */
#include "ff/server/server_log.h"

#include <grpc/support/log.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "ff/util/utc_time.h"

namespace ff::server {
namespace {

std::atomic<LogLevel> g_level{LogLevel::Info};

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "INFO";
}

// The journal's priorities: debug 7 (trace too), info 6, warning 4, error 3.
const char* JournalPrefix(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
    case LogLevel::Debug: return "<7>";
    case LogLevel::Info: return "<6>";
    case LogLevel::Warn: return "<4>";
    case LogLevel::Error: return "<3>";
  }
  return "<6>";
}

// True when stderr is the stream systemd connected to the journal: its
// device and inode are those JOURNAL_STREAM names.
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat info {};
  if (!stream || fstat(fileno(stderr), &info) != 0) return false;
  unsigned long long device = 0, inode = 0;
  // Both numbers must match: a process whose stderr was redirected still inherits the variable.
  return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && device == info.st_dev &&
         inode == info.st_ino;
}

// gRPC's errors are ours; its information is about its own workings
// (experiments, balancers, tracers), asked for by Trace only.
void GrpcLine(gpr_log_func_args* args) {
  Log(args->severity == GPR_LOG_SEVERITY_ERROR ? LogLevel::Error : LogLevel::Trace,
      "grpc: " + Printable(args->message ? args->message : ""));
}

}  // namespace

void SetLogLevel(LogLevel level) { g_level = level; }

void Log(LogLevel level, std::string_view line) {
  if (level < g_level.load()) return;
  // Decided once, at the first line that passes the threshold.
  static const bool journal = StderrIsJournal();
  std::string text = journal ? JournalPrefix(level)
                             : UtcTime(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ") + " " +
                                   LevelName(level) + " ";
  text.append(line);
  text.push_back('\n');
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void RouteGrpcLog() {
  // Sets gRPC's own filter, so below Trace its information messages do not reach GrpcLine.
  gpr_set_log_verbosity(g_level.load() == LogLevel::Trace ? GPR_LOG_SEVERITY_DEBUG
                                                          : GPR_LOG_SEVERITY_ERROR);
  gpr_set_log_function(GrpcLine);
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Unsigned bytes let UTF-8 (0x80 and up) pass unchanged. A newline, 0x0a, gives the digits 0
    // and a; a backslash becomes \x5c, so literal text cannot pass for an escape.
    if (c >= 0x20 && c != 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace ff::server
