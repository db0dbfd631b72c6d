// zelvan-fleet press: every store of a fleet file pressed, canary stores
// first, then the waves in order; within a wave at most Concurrency presses
// at once and PerServer on one server; no new press once a canary failed or
// more stores failed than the failure budget allows (running presses
// finish). Each store's outcome goes to the journal as it happens, and a
// press of the same file again goes on with the stores not yet at the end
// of the chain.
//
// Presses run in this process, one thread and one data module (comms
// engine, session) each; a TCP/IP store's press runs on its server, next
// to the data, and this process shows it (see PressStore). Two things of the client are the process's own:
// the date formats the data module sets while reading its configuration
// (so every data module is made before the first press starts) and the
// folder of the single-user configuration, where the TCP/IP transport also
// finds its client certificates (the fleet file's folder): a single-user
// store is pressed alone, with that folder set to its own for its press.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "ff/dictionary/status.h"
#include "fleet/fleet_file.h"
#include "fleet/store_press.h"

namespace zelvan::fleet {

struct PressRunOptions {
  bool backup = true;
  bool fresh = false;                 // forget the journal
  bool atServer = true;               // TCP/IP stores pressed next to their data
  std::FILE* progress = nullptr;      // live progress (none when null)
  bool table = false;                 // as a table redrawn in place
  const std::atomic<bool>* interrupt = nullptr;  // set: roll back and stop
};

struct StoreRow {
  const FleetStore* store = nullptr;
  StoreOutcome outcome;
  bool earlier = false;  // recorded by an earlier press of the journal
};

// 0 every store at the end of the chain, 1 a stamp withheld, 2 an error (a
// store refused, failed, unreachable or skipped), 3 a store outside the
// chain; the most serious of them is 2, then 3, then 1.
int FleetExitStatus(const std::vector<StoreRow>& rows);

// Presses the fleet; `rows` in file order. Fails without pressing anything
// when the journal cannot be opened (another press of the file holds it).
ff::Status PressFleet(const Fleet& fleet, const PressRunOptions& options,
                      std::vector<StoreRow>* rows);

}  // namespace zelvan::fleet
