// The press next to the data: the server of a TCP/IP connection runs the
// whole press (RunUpgrade on its own engine, on this client's session) and
// streams back what it shows; here it is replayed, so that the caller sees
// what a press run here would have shown.
#pragma once

#include <optional>
#include <string>

#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "migration/driver.h"

namespace zelvan {

// Presses `alias` at `serverName` (NAME@HOST[:PORT], over TCP/IP) with the
// chain of the catalogue: `view` gets the log lines, gauge and box, and
// `options` its callbacks and results, as RunUpgrade gives them. An
// interruption of `view` asks the server to end the press at its next
// safe point (the open step rolled back). Host and user left empty are
// this machine's and its user's, as the history would record them here.
// Nothing when the server has no press next to the data (nothing done).
std::optional<RunOutcome> PressAtServer(TData& data, UpgradeView& view,
                                        const std::string& serverName, const std::string& alias,
                                        const PressOptions& options);

}  // namespace zelvan
