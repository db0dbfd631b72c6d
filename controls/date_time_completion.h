// Completion of partly typed dates and times: the parts left out are taken
// from today's date (for a time, from midnight). The text is rewritten in
// place and emptied when it cannot be completed.
#pragma once

#include <QDate>
#include <QString>

namespace zelvan {

void CompleteDateText(QString& text, const QDate& today);
void CompleteTimeText(QString& text, const QDate& today);

}  // namespace zelvan
