// Types shared by the typed entry controls.
#pragma once

#include <QObject>
#include <functional>

namespace zelvan {

// What an entry holds; decides which keys it takes and how its text is
// checked.
enum TEditType { ttString, ttInteger, ttFloat, ttDate, ttTime };

// How an entry paints its text while it does not have the focus.
enum TAlignment { taLeft, taRight, taCenter };

// Event with the control as its one argument.
using TNotifyEvent = std::function<void(QObject* Sender)>;
// The focus has left the control by Tab (or by Enter taken as Tab);
// ShiftState is the shift, control and alt state of that key.
using TTabExitEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers ShiftState)>;

}  // namespace zelvan
