/*
 * Keeps the press history as rows of one table and turns them back into entries. Appending and
 * reading each spell out the same ten columns and then go by position, so a column added to one
 * list must be added to the other, and to the binds and column numbers that follow it. The log is
 * a list of lines in memory but a single text in the table, joined on the way in and split on the
 * way out.
 */
#include "ff/sqlite/history.h"

#include <SQLiteCpp/Statement.h>

#include "ff/engine/table_layout.h"

namespace ff {
namespace {

constexpr const char* kHistoryTable = "$history";

// Ends every line with a newline instead of separating them, so empty lines survive: "a" and ""
// become "a\n\n", which splits back into two. A line that itself contains a newline comes back as
// several.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Text after the last newline still counts as a line; empty text gives no lines.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

void AppendHistoryTo(Store& store, const HistoryEntry& entry) {
  SQLite::Database& db = store.db();
  // An existing table is left as it is, so a column added here does not reach files that already
  // have a history.
  db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + Quote(kHistoryTable) +
          "(id INTEGER PRIMARY KEY, source TEXT, target TEXT, started TEXT, ended TEXT, "
          "duration_ms INTEGER, outcome TEXT, log TEXT, version TEXT, host TEXT, user TEXT)");
  SQLite::Statement insert(db, std::string("INSERT INTO ") + Quote(kHistoryTable) +
                                   "(source, target, started, ended, duration_ms, outcome, log, "
                                   "version, host, user) VALUES (?,?,?,?,?,?,?,?,?,?)");
  // Parameters count from 1, hence the increment before each bind; the order must follow the
  // column list above.
  int i = 0;
  for (const std::string* text : {&entry.source, &entry.target, &entry.started, &entry.ended})
    insert.bind(++i, *text);
  insert.bind(++i, entry.durationMs);
  insert.bind(++i, entry.outcome);
  insert.bind(++i, JoinLines(entry.log));
  for (const std::string* text : {&entry.version, &entry.host, &entry.user}) insert.bind(++i, *text);
  insert.exec();
}

std::vector<HistoryEntry> ReadHistoryOf(Store& store) {
  std::vector<HistoryEntry> entries;
  // Preparing the SELECT would throw if the table did not exist.
  if (!store.db().tableExists(kHistoryTable)) return entries;
  SQLite::Statement query(store.db(),
                          std::string("SELECT source, target, started, ended, duration_ms, "
                                      "outcome, log, version, host, user FROM ") +
                              Quote(kHistoryTable) + " ORDER BY id");
  while (query.executeStep()) {
    HistoryEntry& e = entries.emplace_back();
    e.source = query.getColumn(0).getString();
    e.target = query.getColumn(1).getString();
    e.started = query.getColumn(2).getString();
    e.ended = query.getColumn(3).getString();
    e.durationMs = query.getColumn(4).getInt64();
    e.outcome = query.getColumn(5).getString();
    e.log = SplitLines(query.getColumn(6).getString());
    e.version = query.getColumn(7).getString();
    e.host = query.getColumn(8).getString();
    e.user = query.getColumn(9).getString();
  }
  return entries;
}

}  // namespace ff
