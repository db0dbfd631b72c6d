// The fleet file: the stores of a chain and how a fleet press goes over
// them. An INI file: [Fleet] holds the defaults, every other section is one
// store.
//
//   [Fleet]
//   Concurrency=4          presses at once in all
//   PerServer=2            presses at once on one server
//   FailureBudget=0        stores that may fail before no new press starts
//   Canary=shop1, shop2    pressed first, alone in their wave
//   LogFolder=logs         each store's log (relative to the fleet file)
//
//   [shop1]
//   Server=ACC@10.0.0.5:5301   TCP/IP; or single-user: Config=FOLDER
//   Alias=0001
//   Store=0001
//   Wave=1
#pragma once

#include <string>
#include <vector>

#include "ff/dictionary/status.h"

namespace zelvan::fleet {

struct FleetStore {
  std::string name;    // the section's name
  std::string server;  // "NAME@HOST[:PORT]"; single-user: "NAME@"
  std::string config;  // single-user: the folder of its zelvan-server.ini (absolute)
  std::string alias = "0001";
  std::string store = "0001";  // the store code (Vezedovo= of its Vezedovo.ini)
  int wave = 1;

  bool singleUser() const { return !config.empty(); }
  // The server's name as the handshake compares it.
  std::string serverName() const { return server.substr(0, server.find('@')); }
  // What presses share a server by: "HOST[:PORT]", or "local CONFIG".
  std::string serverKey() const;
  // For tables: "NAME@HOST:PORT", or "NAME (CONFIG)" single-user.
  std::string where() const;
};

struct Fleet {
  std::string path;  // of the fleet file
  int concurrency = 4;
  int perServer = 2;
  int failureBudget = 0;
  std::vector<std::string> canary;  // section names
  std::string logFolder;            // absolute
  std::vector<FleetStore> stores;   // in file order
};

// Reads and checks the fleet file. Findings that do not stop the run
// (unknown sections' keys with the name they come close to, keys given
// again, lines that are no INI) go to `warnings`; a file that cannot be
// read, a value out of range, a store without a server, two stores naming
// one database or an unknown canary fail with kErrConfig and the reason.
ff::Status ReadFleet(const std::string& path, Fleet* fleet, std::vector<std::string>* warnings);

}  // namespace zelvan::fleet
