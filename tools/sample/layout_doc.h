// docs/layout-4.00.md, printed from the 4.00 layout: the fields and indexes
// of every table come from Layout4_00(), the prose around them is kept here.
#pragma once

#include <ostream>

namespace zelvan::sample {

// Writes the whole page. Throws std::logic_error when a table of the layout
// has no note here, or a note names no table of the layout.
void WriteLayoutDoc(std::ostream& out);

}  // namespace zelvan::sample
