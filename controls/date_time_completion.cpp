#include "controls/date_time_completion.h"

#include "ff/util/format_settings.h"
#include "ff/util/text.h"

namespace zelvan {
namespace {

const QString kMarks = QStringLiteral("*+,-./:?");

struct Completion {
  QChar separator;  // written in place of the first two marks
  QString reference;
  int keep;  // characters kept of a text longer than 8
};

// `text` without leading and trailing blanks and control characters.
QString TrimmedOfBlanksAndControls(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && ff::IsBlankOrControl(text[first].unicode())) ++first;
  while (last > first && ff::IsBlankOrControl(text[last - 1].unicode())) --last;
  return text.mid(first, last - first);
}

// Replaces the nth mark of `s` (counted from the start) by `separator`;
// its position counted from 1, or 0 when `s` has fewer marks.
qsizetype ReplaceMark(QString& s, int nth, QChar separator) {
  int seen = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (kMarks.contains(s[i]) && ++seen == nth) {
      s[i] = separator;
      return i + 1;
    }
  }
  return 0;
}

// The part of `reference` behind its nth date or time separator.
QString ReferenceTail(const QString& reference, int nth, QChar dateSeparator, QChar timeSeparator) {
  int seen = 0;
  for (qsizetype i = 0; i < reference.size(); ++i) {
    if ((reference[i] == dateSeparator || reference[i] == timeSeparator) && ++seen == nth)
      return reference.mid(i + 1);
  }
  return {};
}

void Complete(QString& text, const Completion& rule) {
  QString s = TrimmedOfBlanksAndControls(text);
  if (s.isEmpty()) return;
  if (s.size() > 8) s.truncate(rule.keep);

  const QChar dateSeparator = QLatin1Char(ff::Formats().dateSeparator);
  const QChar timeSeparator = QLatin1Char(ff::Formats().timeSeparator);
  const qsizetype p1 = ReplaceMark(s, 1, rule.separator);
  const qsizetype p2 = ReplaceMark(s, 2, rule.separator);
  const qsizetype len = s.size();
  const QString r1 = ReferenceTail(rule.reference, 1, dateSeparator, timeSeparator);
  const QString r2 = ReferenceTail(rule.reference, 2, dateSeparator, timeSeparator);
  bool charsValid = true;
  for (QChar c : s)
    if (c != QLatin1Char(' ') && (c < QLatin1Char('0') || c > QLatin1Char('9')) &&
        c != dateSeparator && c != timeSeparator)
      charsValid = false;

  QString result;
  bool ok = charsValid;
  if (p1 == 0) {
    if (len <= 2) {
      result = s + rule.separator + r1;
    } else if (len == 6) {
      result = s.left(2) + rule.separator + s.mid(2, 2) + rule.separator + s.mid(4);
      ok = true;
    } else {
      ok = false;
    }
  } else if (p1 == 1) {
    result = rule.reference;
    ok = true;
  } else if (p2 == 0) {
    result = p1 < len ? s + rule.separator + r2 : s + r1;
  } else if (p2 == p1 + 1) {
    ok = false;
  } else {
    result = p2 < len ? s : s + r2;
  }
  text = ok ? result : QString();
}

}  // namespace

void CompleteDateText(QString& text, const QDate& today) {
  const ff::CivilDate date{today.year(), today.month(), today.day()};
  Complete(text, {QLatin1Char(ff::Formats().dateSeparator),
                  QString::fromStdString(ff::FormatShortDate(date)), 10});
}

void CompleteTimeText(QString& text, const QDate& /*today*/) {
  // The reference is the time of day of today's date value: midnight.
  Complete(text, {QLatin1Char(ff::Formats().timeSeparator),
                  QString::fromStdString(ff::FormatLongTime(ff::ClockTime{})), 8});
}

}  // namespace zelvan
