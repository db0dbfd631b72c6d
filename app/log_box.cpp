/*
 * Keeps the log's lines in a list beside the text shown.
 */
#include "app/log_box.h"

namespace zelvan {

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent), lines_{QString()} {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void LogBox::AddLine(const QString& line, bool repaintNow) {
  // The list starts with one empty line, so the first text appears below a blank one until
  // ClearLines empties it.
  if (document()->isEmpty())
    setPlainText(lines_.isEmpty() ? line : lines_.join('\n') + '\n' + line);
  else
    appendPlainText(line);
  lines_.append(line);
  if (repaintNow) {
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
    viewport()->repaint();
  }
}

void LogBox::ClearLines() {
  lines_.clear();
  clear();
}

}  // namespace zelvan
