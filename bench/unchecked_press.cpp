// The press with its integrity check switched off, for integrity_bench
// alone: this definition overrides the library's, which always checks, in
// zelvan-updater-unchecked only (built with the benchmarks, never
// installed). Everything else is the installed press.
#include "ff/sqlite/integrity.h"

namespace ff {

bool PressCheckSwitchedOff() { return true; }

}  // namespace ff
