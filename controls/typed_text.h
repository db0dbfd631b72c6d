// The check and format that an entry applies to a text assigned to it.
#pragma once

#include <QDate>
#include <QString>

#include "controls/orvet_types.h"

namespace zelvan {

struct TypedTextRules {
  TEditType editType = ttString;
  int floatPrecision = 0;
  int floatDigits = 0;
  QString blankDate;
  QString blankTime;
};

struct CheckedText {
  QString text;  // what the entry shows, also when the check failed
  bool valid = true;
};

// Integers must convert; floating numbers are converted and formatted when
// a precision is set; dates and times are completed from `today` and must
// then convert; an empty date or time becomes its blank text.
CheckedText CheckTypedText(const QString& text, const TypedTextRules& rules, const QDate& today);

}  // namespace zelvan
