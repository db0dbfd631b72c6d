/*
 * Checks a text assigned to an entry and brings it into the form the entry shows, by edit type.
 * The result starts as the unchanged text marked valid, and each case alters only what it has to,
 * so a failed number keeps its original text.
 */
#include "controls/typed_text.h"

#include "controls/date_time_completion.h"
#include "controls/number_text.h"
#include "ff/util/format_settings.h"

namespace zelvan {
namespace {

// A date or time: an empty text or the blank text becomes the blank text;
// any other is completed and must then convert.
template <typename Converts>
void CheckMoment(CheckedText& out, const QString& blank, const QDate& today,
                 void (*complete)(QString&, const QDate&), Converts converts) {
  // The blank text counts as empty and stays valid; it must not reach the completion, which would
  // treat it as typed input.
  if (out.text.isEmpty() || out.text == blank) {
    out.text = blank;
    return;
  }
  // Completion rewrites the text in place, so the conversion judges the completed text and the
  // entry shows it even when that fails.
  complete(out.text, today);
  out.valid = converts(out.text);
}

}  // namespace

CheckedText CheckTypedText(const QString& text, const TypedTextRules& rules, const QDate& today) {
  CheckedText out{text, true};
  const char decimalSeparator = ff::Formats().decimalSeparator;
  switch (rules.editType) {
    case ttString:
      break;
    case ttInteger:
      out.valid = text.isEmpty() || ParseInteger(text.toStdString()).has_value();
      break;
    case ttFloat:
      // With a precision of 0 any text passes unconverted. With precision 10 and 2 digits,
      // "1234,5" becomes "1234,50".
      if (!text.isEmpty() && rules.floatPrecision > 0) {
        const auto value = ParseFloat(text.toStdString(), decimalSeparator);
        out.valid = value.has_value();
        if (value)
          out.text = QString::fromStdString(
              FormatFloatFixed(*value, rules.floatPrecision, rules.floatDigits, decimalSeparator));
      }
      break;
    case ttDate:
      CheckMoment(out, rules.blankDate, today, CompleteDateText, [&](const QString& t) {
        const ff::CivilDate civilToday{today.year(), today.month(), today.day()};
        return ff::ParseShortDate(t.toStdString(), civilToday).has_value();
      });
      break;
    case ttTime:
      CheckMoment(out, rules.blankTime, today, CompleteTimeText,
                  [](const QString& t) { return ff::ParseTime(t.toStdString()).has_value(); });
      break;
  }
  return out;
}

}  // namespace zelvan
