// zelvan-fleet discover: a starting fleet file for the aliases a server
// serves, each with the stores its organisation table lists.
#pragma once

#include <string>
#include <vector>

#include "ff/dictionary/status.h"

namespace zelvan::fleet {

// The protocol has no call that names a server's aliases (a client never
// learns the server's files), so the aliases to look at are given. Writes
// [Fleet] with its defaults, then one section per alias that answers:
// Server, Alias and Store (the first store its organisation table lists,
// the others named in a comment); an alias that does not answer is a
// comment with the reason. Fails only when no alias answers.
ff::Status DiscoverFleet(const std::string& server, const std::vector<std::string>& aliases,
                         const std::string& scratchFolder, std::string* fleetFile);

}  // namespace zelvan::fleet
