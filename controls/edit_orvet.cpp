/*
 * Runs a typed entry from single keys to checked text. keyPressEvent filters or replaces each
 * typed character, while the text as a whole is judged later: focusOutEvent hands it to SetText,
 * which formats it and leaves the outcome in TextValid. That flag is shared by all entries, so
 * focusOutEvent reads it straight after the call to choose between letting the focus go and taking
 * it back. UpdateButtonLayout ties the button's place to the text margin and has to run again
 * after a change of look, button width, visibility or size.
 */
#include "controls/edit_orvet.h"

#include <QApplication>
#include <QFocusEvent>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <algorithm>

#include "controls/control_hooks.h"
#include "controls/resources.h"
#include "controls/typed_chars.h"
#include "controls/typed_text.h"

namespace zelvan {
namespace {

constexpr int kMinButtonWidth = 15;

// The glyph holds `count` images side by side: normal, then disabled.
QIcon GlyphIcon(const QPixmap& glyph, int count) {
  QIcon icon;
  if (glyph.isNull()) return icon;
  // A 32 pixel wide glyph with a count of 2 gives two 16 pixel images. A count of 0 divides by 1
  // instead and adds no image.
  const int width = glyph.width() / std::max(count, 1);
  const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled};
  for (int i = 0; i < std::min(count, 2); ++i)
    icon.addPixmap(glyph.copy(i * width, 0, width, glyph.height()), modes[i]);
  return icon;
}

// Backspace counts as typed and so meets the filter; delete (0x7f), keys without text and Ctrl or
// Meta combinations do not.
bool IsTypedChar(const QKeyEvent& key) {
  if (key.text().size() != 1 || key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
    return false;
  const QChar c = key.text()[0];
  return c == QLatin1Char('\b') || (c >= QLatin1Char(' ') && c != QChar(0x7f));
}

}  // namespace

TEditOrvet::TEditOrvet(QWidget* parent)
    : QLineEdit(parent), FErrorText(LoadResString(ResString::DataFormatError)) {
  FTabExit = false;
  SetEnterIsTab(true);
  FButton = new QToolButton(this);
  FButton->setAutoRaise(true);
  FButton->setFocusPolicy(Qt::NoFocus);
  FButtonWidth = kMinButtonWidth;
  FButton->resize(kMinButtonWidth, height());
  FButton->hide();
  FButton->setCursor(Qt::ArrowCursor);
  connect(FButton, &QToolButton::clicked, this, [this] { ButtonClick(); });
  SetGlyph(QPixmap());
  UpdateButtonLayout();
}

// Deleting the child takes it out of the parent's child list, so QWidget does not delete it again.
TEditOrvet::~TEditOrvet() { delete FButton; }

void TEditOrvet::SetText(const QString& value) {
  TextValid = true;
  const TypedTextRules rules{FEditType, FFloatPrecision, FFloatDigits, FBlankDate, FBlankTime};
  const CheckedText checked = CheckTypedText(value, rules, Hooks().today());
  if (!checked.valid) {
    Hooks().errorBox(this, FErrorText);
    // Cleared after the box has closed: a modal box runs its own event loop, in which another
    // entry's check could set the shared flag to true.
    TextValid = false;
  }
  QLineEdit::setText(checked.text);
}

// isHidden reflects the button's own state, so this holds even before the window is shown, when
// isVisible would still be false.
bool TEditOrvet::ButtonVisible() const { return !FButton->isHidden(); }

void TEditOrvet::SetButtonVisible(bool value) {
  FButton->setVisible(value);
  UpdateButtonLayout();
  update();
}

void TEditOrvet::SetButtonWidth(int value) {
  // The upper bound is applied last and wins over the minimum: a control 10 wide gets a button of
  // 10.
  FButtonWidth = std::min(std::max(value, kMinButtonWidth), width());
  UpdateButtonLayout();
  update();
}

void TEditOrvet::SetNumGlyphs(int value) {
  FNumGlyphs = value;
  FButton->setIcon(GlyphIcon(FGlyph, FNumGlyphs));
}

void TEditOrvet::SetGlyph(const QPixmap& value) {
  // A null pixmap also resets the count to 1, whereas a new glyph keeps the present count, so one
  // with a different number of images needs SetNumGlyphs too.
  if (value.isNull()) {
    FGlyph = LoadResBitmap("EditBtn");
    FNumGlyphs = 1;
  } else {
    FGlyph = value;
  }
  FButton->setIcon(GlyphIcon(FGlyph, FNumGlyphs));
  FButton->update();
}

void TEditOrvet::SetBlankDate(const QString& value) { SetBlankText(FBlankDate, ttDate, value); }

void TEditOrvet::SetBlankTime(const QString& value) { SetBlankText(FBlankTime, ttTime, value); }

void TEditOrvet::SetBlankText(QString& blank, TEditType type, const QString& value) {
  // Decided before `blank` is overwritten, since the text has to be compared with the old blank.
  // The new one then goes through SetText and is checked like other text.
  const bool showsBlank = FEditType == type && (text().isEmpty() || text() == blank);
  blank = value;
  if (showsBlank) SetText(value);
}

void TEditOrvet::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  update();
}

void TEditOrvet::SetNewStyleLook(bool value) {
  FNewStyleLook = value;
  UpdateButtonLayout();
}

EditLook TEditOrvet::Look() const {
  if (!FNewStyleLook) return EditLook::OldStyle;
  return hasFrame() ? EditLook::NewStyleBordered : EditLook::NewStyleBorderless;
}

int TEditOrvet::ClientInset() const {
  if (!hasFrame()) return 0;
  return FNewStyleLook ? 2 : 1;
}

void TEditOrvet::UpdateButtonLayout() {
  const int w = ButtonVisible() ? FButtonWidth : 0;
  const ButtonLayout layout = LayOutButton(Look(), w, size());
  const int inset = ClientInset();
  FButton->setGeometry(layout.button.translated(inset, inset));
  FTextRect = layout.text;

  // The text margin that ends the text where the text rectangle ends.
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  // Framed in the new look, 100 wide with a 15 wide button, the text ends at 2 + 81 = 83, just
  // where the button starts. The margin is what the style's contents reach beyond that, never
  // below 0.
  const int textEnd = inset + FTextRect.x() + FTextRect.width();
  setTextMargins(0, 0, std::max(0, contents.x() + contents.width() - textEnd), 0);
}

bool TEditOrvet::event(QEvent* event) {
  return RouteEvent(this, event, [this](QEvent* e) { return QLineEdit::event(e); });
}

void TEditOrvet::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The form gets a copy of Enter before QLineEdit acts on it. Accepting the event afterwards
    // keeps it from climbing the parents and reaching the form a second time.
    OfferToForm(*event);
    QLineEdit::keyPressEvent(event);
    event->accept();
    return;
  }
  const bool escape = key == Qt::Key_Escape;
  // Arrows and shortcuts go straight to QLineEdit. Pasted text therefore skips the character
  // filter and is first checked by SetText when the focus leaves.
  if (!escape && !IsTypedChar(*event)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (escape) {
    OfferToForm(*event);
  } else if (event->text() == QLatin1String(" ") && OnClickSpace) {
    event->accept();
    return;
  }

  // Esc meets the filter as 0x1b, whatever text its event carries.
  const QChar typed = escape ? QChar(0x1b) : event->text()[0];
  const auto accepted = AcceptTypedChar(FEditType, FConvertDecimalSymbol, typed);
  if (!accepted) {
    Hooks().beep();
    event->accept();
    return;
  }
  if (*accepted == typed) {
    QLineEdit::keyPressEvent(event);
  } else {
    // The substitute character travels in a new event that keeps the key, modifiers and repeat
    // flag, so QLineEdit inserts it as if it had been typed.
    QKeyEvent replaced(event->type(), key, event->modifiers(), QString(*accepted),
                       event->isAutoRepeat());
    QLineEdit::keyPressEvent(&replaced);
  }
  // Enter and Esc have been offered to the form already.
  if (escape) event->accept();
}

void TEditOrvet::OfferToForm(const QKeyEvent& key) {
  QWidget* form = window();
  // An entry that is its own window would receive its offer in keyPressEvent again and recurse
  // without end.
  if (form == this) return;
  QKeyEvent offer(QEvent::KeyPress, key.key(), key.modifiers(), key.text());
  QCoreApplication::sendEvent(form, &offer);
}

void TEditOrvet::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  selectAll();
}

void TEditOrvet::focusOutEvent(QFocusEvent* event) {
  if (!LeavesControl(event->reason())) {
    QLineEdit::focusOutEvent(event);
    update();
    return;
  }
  // The check comes before QLineEdit's handler, which emits editingFinished; for wrong text that
  // handler is skipped.
  SetText(text());
  if (TextValid) {
    update();
    QLineEdit::focusOutEvent(event);
    ReportTabExit(this);
  } else if (CanFocus()) {
    setFocus(Qt::OtherFocusReason);
  }
}

bool TEditOrvet::CanFocus() const {
  return isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus;
}

void TEditOrvet::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  UpdateButtonLayout();
}

void TEditOrvet::paintEvent(QPaintEvent* event) {
  // With the focus, QLineEdit paints, because its cursor and selection follow its own text
  // position.
  if (FAlignment == taLeft || hasFocus()) {
    QLineEdit::paintEvent(event);
    return;
  }
  PaintAligned();
}

void TEditOrvet::PaintAligned() {
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

  // Client coordinates, as the text rectangle: the area inside the border,
  // enlarged by one pixel on every side when there is a border.
  const int inset = ClientInset();
  const int grow = hasFrame() ? 1 : 0;
  const QRect client(-grow, -grow, width() - 2 * inset + 2 * grow, height() - 2 * inset + 2 * grow);
  const QString shown = displayText();
  const int textWidth = fontMetrics().horizontalAdvance(shown);
  const int right = client.x() + client.width();
  // For a framed entry 100 wide in the new look, client runs from -1 to 97: text 30 wide starts at
  // 66 right-aligned and at 33 centred.
  const int x = FAlignment == taRight ? right - textWidth - 1 : (client.x() + right - textWidth) / 2;

  painter.translate(inset, inset);
  painter.setClipRect(client);
  painter.fillRect(client, palette().color(QPalette::Base));
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QPoint(x, 1 + fontMetrics().ascent()), shown);
}

void TEditOrvet::ButtonClick() {
  if (OnClickButton) OnClickButton(this);
}

}  // namespace zelvan
