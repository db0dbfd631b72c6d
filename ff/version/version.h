// What `--version` prints for each of the programs.
#pragma once

#include <string>
#include <string_view>

namespace ff {

// "PROGRAM RELEASE" on the first line, then the database file format and the
// network protocol versions the program speaks, one per line.
std::string VersionText(std::string_view program);

}  // namespace ff
