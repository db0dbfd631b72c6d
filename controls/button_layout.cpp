/*
 * Derives both rectangles purely from the look, the button's width and the control's size.
 */
#include "controls/button_layout.h"

namespace zelvan {

ButtonLayout LayOutButton(EditLook look, int buttonWidth, QSize size) {
  const int w = buttonWidth;
  const int W = size.width();
  const int H = size.height();
  ButtonLayout layout;
  switch (look) {
    case EditLook::NewStyleBordered: layout.button = QRect(W - w - 4, 0, w, H - 4); break;
    case EditLook::NewStyleBorderless: layout.button = QRect(W - w - 2, 0, w, H - 1); break;
    case EditLook::OldStyle: layout.button = QRect(W - w, 0, w, H); break;
  }
  // Leaves a 4 pixel gap: 100 wide with a 15 wide button ends the text at 81.
  layout.text = QRect(0, 0, W - w - 4, H);
  return layout;
}

}  // namespace zelvan
