// Where an entry puts its side button and how far its text may reach.
#pragma once

#include <QRect>
#include <QSize>

namespace zelvan {

enum class EditLook {
  NewStyleBordered,    // three-dimensional look with a single border
  NewStyleBorderless,  // three-dimensional look without a border
  OldStyle,            // the old, flat look
};

struct ButtonLayout {
  QRect button;
  QRect text;
};

// Positions in the entry's client coordinates for a control of `size`;
// `buttonWidth` is 0 while the button is hidden.
ButtonLayout LayOutButton(EditLook look, int buttonWidth, QSize size);

}  // namespace zelvan
