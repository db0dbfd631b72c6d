/*
 * Holds the one settings object, built on the first call.
 */
#include "data/format_settings.h"

namespace zelvan {

FormatSettings& Formats() {
  static FormatSettings settings;
  return settings;
}

}  // namespace zelvan
