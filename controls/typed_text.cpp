#include "controls/typed_text.h"

#include "controls/date_time_completion.h"
#include "controls/number_text.h"
#include "data/format_settings.h"

namespace zelvan {

CheckedText CheckTypedText(const QString& text, const TypedTextRules& rules, const QDate& today) {
  CheckedText out{text, true};
  const char decimalSeparator = Formats().decimalSeparator;
  switch (rules.editType) {
    case ttString:
      break;
    case ttInteger:
      out.valid = text.isEmpty() || ParseInteger(text.toStdString()).has_value();
      break;
    case ttFloat:
      if (!text.isEmpty() && rules.floatPrecision > 0) {
        const auto value = ParseFloat(text.toStdString(), decimalSeparator);
        out.valid = value.has_value();
        if (value)
          out.text = QString::fromStdString(
              FormatFloatFixed(*value, rules.floatPrecision, rules.floatDigits, decimalSeparator));
      }
      break;
    case ttDate:
      if (text.isEmpty() || text == rules.blankDate) {
        out.text = rules.blankDate;
      } else {
        CompleteDateText(out.text, today);
        const CivilDate civilToday{today.year(), today.month(), today.day()};
        out.valid = ParseShortDate(out.text.toStdString(), civilToday).has_value();
      }
      break;
    case ttTime:
      if (text.isEmpty() || text == rules.blankTime) {
        out.text = rules.blankTime;
      } else {
        CompleteTimeText(out.text, today);
        out.valid = ParseTime(out.text.toStdString()).has_value();
      }
      break;
  }
  return out;
}

}  // namespace zelvan
