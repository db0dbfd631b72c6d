/*
 * Builds the text of a fleet file by asking each alias in turn for the stores in its organisation
 * table. An alias that fails becomes a comment and the loop goes on. The caller's string is set
 * only if at least one alias answered.
 */
#include "fleet/discover.h"

#include <filesystem>

#include "data/stores.h"
#include "ff/dictionary/result.h"
#include "fleet/store_press.h"

namespace zelvan::fleet {

ff::Status DiscoverFleet(const std::string& server, const std::vector<std::string>& aliases,
                         const std::string& scratchFolder, std::string* fleetFile) {
  std::string text =
      "; Written by zelvan-fleet discover --server " + server +
      "\n[Fleet]\nConcurrency=4\nPerServer=2\nFailureBudget=0\nCanary=\nLogFolder=fleet-logs\n";
  int answered = 0;
  std::string lastCause;
  for (const std::string& alias : aliases) {
    FleetStore store;
    store.server = server;
    store.alias = alias;
    std::vector<StoreEntry> listed;
    std::string cause;
    try {
      const std::unique_ptr<TData> data =
          StoreDataModule(store, scratchFolder + "/" + FileName(alias), {}, &cause);
      if (data) {
        // A missing list and an empty one end in the same cause.
        listed = ConnectAndListStores(*data).value_or(std::vector<StoreEntry>{});
        data->ffCommsEngine1.Disconnect();
        if (listed.empty()) cause = "its organisation table lists no store";
      }
    } catch (const std::exception& error) {
      // An exception counts against this alias alone; the rest are still tried.
      cause = error.what();
    }
    if (!cause.empty()) {
      text += "\n; alias " + alias + ": " + cause + "\n";
      lastCause = "alias " + alias + ": " + cause;
      continue;
    }
    ++answered;
    text += "\n[" + alias + "]\nServer=" + server + "\nAlias=" + alias +
            "\nStore=" + listed.front().code + "\n";
    if (listed.size() > 1) {
      text += "; the organisation table also lists:";
      for (std::size_t i = 1; i < listed.size(); ++i) text += " " + listed[i].code;
      text += "\n";
    }
  }
  // The error_code form does not throw, so a failed cleanup leaves the result as it is.
  std::error_code ignored;
  std::filesystem::remove_all(scratchFolder, ignored);
  // Of several failures, the last alias's cause is returned.
  if (answered == 0) return {ff::kErrNotConnected, lastCause};
  *fleetFile = text;
  return ff::kOk;
}

}  // namespace zelvan::fleet
