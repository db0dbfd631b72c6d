// The read-only log: a list of lines shown in a multi-line text box.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace zelvan {

class LogBox : public QPlainTextEdit {
 public:
  explicit LogBox(QWidget* parent = nullptr);

  // Appends a line; `repaintNow` paints the box before returning.
  void AddLine(const QString& line, bool repaintNow);
  void ClearLines();
  const QStringList& Lines() const { return lines_; }

 private:
  QStringList lines_;
};

}  // namespace zelvan
