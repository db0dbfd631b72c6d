// The press next to the data as zelvan-server runs it: the whole normal
// press (RunUpgrade over a data module) on a client's session, each call
// of its view sent to the client as an event.
#pragma once

#include "ff/server/press_runner.h"

namespace zelvan {

ff::server::PressEnd PressNextToData(const ff::server::PressRun& run);

}  // namespace zelvan
