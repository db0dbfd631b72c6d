// Process-wide services of the entry controls that a test may replace: the
// error box, the beep for a refused key and today's date.
#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QWidget;

namespace zelvan {

struct ControlHooks {
  // A modal error box with the text and one OK button.
  std::function<void(QWidget* parent, const QString& text)> errorBox;
  // The system's default beep.
  std::function<void()> beep;
  // Today's date.
  std::function<QDate()> today;
};

// The toolkit's own services.
ControlHooks ToolkitHooks();

// The hooks in use; they start as ToolkitHooks().
ControlHooks& Hooks();

}  // namespace zelvan
