// The characters a typed entry takes from the keyboard.
#pragma once

#include <QChar>
#include <optional>

#include "controls/orvet_types.h"

namespace zelvan {

// What `c` becomes in an entry of `type`, or nothing when the entry
// refuses it. Typed entries take Backspace, "+", ",", "-", ".", digits and
// the date and time separators, and write a comma or full stop as the
// decimal separator.
std::optional<QChar> AcceptTypedChar(TEditType type, bool convertDecimalSymbol, QChar c);

}  // namespace zelvan
