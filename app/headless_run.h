// zelvan-updater --cli: the press (or its plan or rehearsal) without a
// window, its log on stdout and everything else on stderr.
#pragma once

#include <optional>
#include <string>

namespace zelvan {

struct HeadlessOptions {
  std::optional<std::string> server;  // default: ServerName@Host of Vezedovo.ini
  std::optional<std::string> alias;   // default: AliasName of Vezedovo.ini
  std::optional<std::string> protocol;  // "tcpip" or "local"; default: Protocol of Vezedovo.ini
  bool plan = false, rehearse = false, noBackup = false, json = false;
  // The server of a TCP/IP connection runs the press next to the data.
  bool atServer = false;
  std::string logFile;                // appended with timestamped log lines
  int wait = 10;  // seconds a hold whose session is being ended is waited for
  int timeout = 30;  // seconds a server call may take (TCP/IP)
};

// Runs and returns the exit status (see ExitStatus; 128 + the signal's
// number when SIGINT or SIGTERM ended it).
int RunHeadless(const HeadlessOptions& options);

}  // namespace zelvan
