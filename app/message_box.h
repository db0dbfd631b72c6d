// The program's modal message box, replaceable so tests can observe it.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace zelvan {

using MessageBoxHandler = std::function<void(QWidget* parent, const QString& text)>;

// Shows `text` in a modal box (or hands it to the installed handler), with
// `detail` behind the box's details button when given.
void ShowMessage(QWidget* parent, const QString& text, const QString& detail = {});
// The same with the error icon: the box of an error nobody caught.
void ShowErrorMessage(QWidget* parent, const QString& text);
// Installs a handler in place of the modal box; an empty one restores it.
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace zelvan
