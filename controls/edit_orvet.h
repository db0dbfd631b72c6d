// A single-line entry that can be given a type (string, integer, floating
// number, date, time). A typed entry filters the keys typed into it, checks
// and formats its text as the focus leaves and keeps the focus while the
// text is wrong; dates and times are completed from today's date. The
// entry can show a small button at its right edge, takes Enter as Tab,
// reports a Tab exit, and can paint its text right-aligned or centred
// while it does not have the focus.
#pragma once

#include <QLineEdit>
#include <QPixmap>

#include "controls/button_layout.h"
#include "controls/orvet_keys.h"
#include "controls/orvet_types.h"

class QToolButton;

namespace zelvan {

class TEditOrvet : public QLineEdit, public OrvetKeys {
  Q_OBJECT

 public:
  explicit TEditOrvet(QWidget* parent = nullptr);
  ~TEditOrvet() override;

  // The outcome of the latest text check of any entry.
  static inline bool TextValid = true;

  // Properties.
  QString Text() const { return text(); }
  // Checks and formats by EditType (an error box when the text does not
  // convert), then shows the result.
  void SetText(const QString& value);

  bool ButtonVisible() const;
  void SetButtonVisible(bool value);
  int ButtonWidth() const { return FButtonWidth; }
  // At least 15, at most the control's width.
  void SetButtonWidth(int value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int value);
  QPixmap Glyph() const { return FGlyph; }
  // A null pixmap restores the "EditBtn" glyph.
  void SetGlyph(const QPixmap& value);
  TEditType EditType() const { return FEditType; }
  void SetEditType(TEditType value) { FEditType = value; }
  quint8 FloatPrecision() const { return FFloatPrecision; }
  void SetFloatPrecision(quint8 value) { FFloatPrecision = value; }
  quint8 FloatDigits() const { return FFloatDigits; }
  void SetFloatDigits(quint8 value) { FFloatDigits = value; }
  QString BlankDate() const { return FBlankDate; }
  void SetBlankDate(const QString& value);
  QString BlankTime() const { return FBlankTime; }
  void SetBlankTime(const QString& value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool ConvertDecimalSymbol() const { return FConvertDecimalSymbol; }
  void SetConvertDecimalSymbol(bool value) { FConvertDecimalSymbol = value; }
  // EnterIsTab, OnTabExit and OnClickSpace come from OrvetKeys.
  TNotifyEvent OnClickButton;

  // The three-dimensional look (the default) or the old, flat one; decides
  // with the frame where the button sits.
  bool NewStyleLook() const { return FNewStyleLook; }
  void SetNewStyleLook(bool value);

  // The rectangle the text is kept in, in client coordinates (inside the
  // border), so that it never runs under the button.
  QRect TextRect() const { return FTextRect; }

  void UpdateButtonLayout();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  EditLook Look() const;
  // Offset of the client area (inside the border) in the widget.
  int ClientInset() const;
  bool CanFocus() const;
  void OfferToForm(const QKeyEvent& key);
  void SetBlankText(QString& blank, TEditType type, const QString& value);
  void PaintAligned();
  void ButtonClick();

  QString FErrorText;
  QToolButton* FButton = nullptr;
  int FButtonWidth = 15;
  int FNumGlyphs = 1;
  QPixmap FGlyph;
  TEditType FEditType = ttString;
  quint8 FFloatPrecision = 0;
  quint8 FFloatDigits = 0;
  QString FBlankDate;
  QString FBlankTime;
  TAlignment FAlignment = taLeft;
  bool FConvertDecimalSymbol = false;
  bool FNewStyleLook = true;
  QRect FTextRect;
};

}  // namespace zelvan
