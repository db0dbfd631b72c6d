/*
 * Joins a release literal and two version constants into the text, with no newline at its end.
 */
#include "ff/version/version.h"

#include "ff/proto/protocol.h"
#include "ff/sqlite/store.h"

namespace ff {

std::string VersionText(std::string_view program) {
  return std::string(program) + " " ZELVAN_RELEASE "\n" +
         "database file format " + std::to_string(kFormatVersion) + "\n" +
         "network protocol " + std::to_string(wire::kProtocolVersion);
}

}  // namespace ff
