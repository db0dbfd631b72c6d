#include "app/log_box.h"

namespace zelvan {

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent), lines_{QString()} {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
}

void LogBox::AddLine(const QString& line, bool repaintNow) {
  if (lines_.isEmpty())
    setPlainText(line);
  else
    appendPlainText(line);
  lines_.append(line);
  if (repaintNow) {
    ensureCursorVisible();
    viewport()->repaint();
  }
}

void LogBox::ClearLines() {
  lines_.clear();
  clear();
}

}  // namespace zelvan
