// What Vezedovo.ini holds that IniPrepare does not read. IniPrepare goes on
// with its defaults whatever the file holds; these findings only tell the
// operator why a value is not the one written.
#pragma once

#include <string>
#include <vector>

#include "data/tdata.h"

namespace zelvan {

// One phrase per finding, in file order: a file that cannot be read or is
// not UTF-8 text (then nothing else is said), lines that are no INI line,
// unknown sections, no [Vezedovo] section, unknown or repeated keys in it
// (with the known name a misspelt one comes close to), a Protocol value
// other than TCPIP or LOCAL. Empty for a sound file and for a missing one.
std::vector<std::string> CheckVezedovoIni(const std::string& path);

// One line: `data`'s Vezedovo.ini, its findings and the values in effect;
// empty when there is nothing to say.
std::string VezedovoIniWarning(const TData& data);

}  // namespace zelvan
