// The stores listed when the main window is activated.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/tdata.h"

namespace zelvan {

struct StoreEntry {
  std::string code;  // ORG_KOD as stored
  std::string line;  // "Nalezen sklad " + ORG_KOD + " - " + ORG_NAC
};

// Reads the configuration again, connects (comms engine, then session) and
// lists every row of Org0000 whose ORG_LOK is true. Nothing when the
// configuration file is missing. Raises ff::Error for any database failure.
std::optional<std::vector<StoreEntry>> ConnectAndListStores(TData& data);

}  // namespace zelvan
