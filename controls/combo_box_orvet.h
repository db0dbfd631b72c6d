// A combo box that takes Enter as Tab and reports a Tab exit.
#pragma once

#include <QComboBox>

#include "controls/orvet_keys.h"

namespace zelvan {

class TComboBoxOrvet : public QComboBox, public OrvetKeys {
  Q_OBJECT

 public:
  // An editable combo box.
  explicit TComboBoxOrvet(QWidget* parent = nullptr);

  // EnterIsTab, OnClickSpace and OnTabExit come from OrvetKeys.

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace zelvan
