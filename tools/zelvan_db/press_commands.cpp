// zelvan-db history and status: what the presses did to a database and
// where it stands now.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "ff/dictionary/result.h"
#include "ff/engine/lock_file.h"
#include "ff/util/utc_time.h"
#include "migration/step.h"
#include "tools/zelvan_db/commands.h"
#include "tools/zelvan_db/output.h"

namespace zelvan::db {
namespace {

// Steps closer than this belong to one press: a press runs its steps back
// to back, reading the release in between.
constexpr double kPauseWithinPress = 60;

ff::Status ReadHistory(ExistingDatabase& db, std::vector<ff::HistoryEntry>* history) {
  const ff::Status read = db.service().ReadHistory(db.id(), history);
  return read.ok() ? read : ff::InContext(read, "reading the history");
}

// Seconds since the epoch of "2026-12-15T05:12:03.250Z"; none for other text.
std::optional<double> SecondsOf(const std::string& iso) {
  std::tm utc = {};
  int millis = 0, used = 0;
  // sscanf does not count %n, hence 7 for the seven numbers. `used` stays 0 when the final Z is
  // missing and falls short of the size when more text follows, so both are refused.
  if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &utc.tm_year, &utc.tm_mon,
                  &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &millis, &used) != 7 ||
      used != static_cast<int>(iso.size()))
    return std::nullopt;
  // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm then reads
  // the fields as UTC, whatever the time zone of the machine.
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  return static_cast<double>(timegm(&utc)) + millis / 1000.0;
}

// True when `next` continued the press that ran `step`.
bool SamePress(const ff::HistoryEntry& step, const ff::HistoryEntry& next) {
  // A step that was not stamped ends its press. A stamped one is continued only by a step that
  // starts from its target with the same host, user and version.
  if (step.outcome != "stamped" || step.target != next.source || step.host != next.host ||
      step.user != next.user || step.version != next.version)
    return false;
  // A time that cannot be read splits the press. The limit itself still counts: after an end at
  // 05:12:03.250, a start at 05:13:03.250 continues the press and one at 05:13:03.251 does not.
  const auto ended = SecondsOf(step.ended), started = SecondsOf(next.started);
  return ended && started && *started - *ended <= kPauseWithinPress;
}

// The last press: its steps in `history` are [first, history.size()).
struct LastPress {
  // Taken from the size of the history, this gives the number of steps: with 5 entries and first
  // at 3, the press has 2.
  std::size_t first = 0;
  // Both pointers lead into the caller's history vector, which must outlive them and stay
  // unchanged.
  const ff::HistoryEntry* start = nullptr;
  const ff::HistoryEntry* end = nullptr;
  // The release it left the database at: its last step's target when
  // stamped, else that step's source.
  std::string reached() const { return end->outcome == "stamped" ? end->target : end->source; }
};

std::optional<LastPress> FindLastPress(const std::vector<ff::HistoryEntry>& history) {
  if (history.empty()) return std::nullopt;
  // The newest step belongs to the press in any case; the walk goes back from it until two
  // neighbours fail SamePress.
  std::size_t first = history.size() - 1;
  while (first > 0 && SamePress(history[first - 1], history[first])) --first;
  return LastPress{first, &history[first], &history.back()};
}

// The steps from `release` to the end of the chain; none when the release
// is not one of the chain's.
std::optional<std::vector<MigrationStep>> PendingSteps(const std::string& release) {
  const std::vector<MigrationStep>& chain = StepCatalogue();
  // The step that starts at the release is the next to run, and all after it follow. In a chain A
  // to B, B to C, release B gives one step, C an empty vector and D no value.
  const auto next = std::find_if(chain.begin(), chain.end(), [&](const MigrationStep& step) {
    return release == step.source;
  });
  if (next != chain.end()) return std::vector<MigrationStep>(next, chain.end());
  // An empty vector says that the database is at the end of the chain, which callers must keep
  // apart from no value, an unknown release.
  if (!chain.empty() && release == chain.back().target) return std::vector<MigrationStep>();
  return std::nullopt;
}

std::string StepText(const std::string& source, const std::string& target) {
  return source + " -> " + target;
}

Json HolderJson(const ff::PressHolder& holder) {
  return {{"host", holder.host},
          {"pid", holder.pid},
          {"since", ff::UtcTime(static_cast<std::time_t>(holder.since), "%Y-%m-%dT%H:%M:%SZ")}};
}

}  // namespace

ff::Status History(const Where& where, bool json, std::ostream& out) {
  std::unique_ptr<ExistingDatabase> db;
  std::vector<ff::HistoryEntry> history;
  // Each call runs only while the status is ok, so db is set by the time it is dereferenced.
  ff::Status status = ExistingDatabase::Open(where, &db);
  if (status.ok()) status = ReadHistory(*db, &history);
  if (!status.ok()) return status;
  if (json) {
    // Made an array from the start, so that an empty history prints [] and not null.
    Json steps = Json::array();
    for (const ff::HistoryEntry& entry : history)
      steps.push_back({{"source", entry.source},
                       {"target", entry.target},
                       {"started", entry.started},
                       {"ended", entry.ended},
                       {"duration_ms", entry.durationMs},
                       {"outcome", entry.outcome},
                       {"host", entry.host},
                       {"user", entry.user},
                       {"version", entry.version},
                       {"log", entry.log}});
    WriteJson(out, steps);
    out << "\n";
    return ff::kOk;
  }
  // Host and user come from the pressing machine: escaped, one line a step.
  char duration[32];
  for (const ff::HistoryEntry& entry : history) {
    // Milliseconds shown as seconds: 1500 prints as 1.500 s.
    std::snprintf(duration, sizeof duration, "%.3f s", entry.durationMs / 1000.0);
    out << Escaped(entry.started) << "  " << Escaped(StepText(entry.source, entry.target)) << "  "
        << Escaped(entry.outcome) << "  " << duration << "  host " << Escaped(entry.host)
        << "  user " << Escaped(entry.user) << "  updater " << Escaped(entry.version) << "\n";
  }
  return ff::kOk;
}

ff::Status PressState(const Where& where, bool json, std::ostream& out) {
  std::unique_ptr<ExistingDatabase> db;
  std::vector<ff::HistoryEntry> history;
  std::string release;
  // The database is asked for everything before the first write to `out`, so a failure leaves no
  // partial report.
  ff::Status status = ExistingDatabase::Open(where, &db);
  if (status.ok()) status = db->Release(&release);
  if (status.ok()) status = ReadHistory(*db, &history);
  if (!status.ok()) return status;
  const auto pending = PendingSteps(release);
  // Holds pointers into `history`, which must not change from here on.
  const auto last = FindLastPress(history);
  bool held = false;
  ff::PressHolder holder;
  if (const ff::Status asked = db->service().PressStatus(db->id(), &held, &holder); !asked.ok())
    return ff::InContext(asked, "asking for the press");

  if (json) {
    Json object = {{"release", release}};
    // null stands for a release outside the chain, 0 for nothing left to run.
    object["steps_pending"] = pending ? Json(pending->size()) : Json();
    // `pending` must hold a value and a step before front() may be called. null covers both other
    // cases; steps_pending tells them apart.
    object["next_step"] = pending && !pending->empty()
                              ? Json{{"source", pending->front().source},
                                     {"target", pending->front().target}}
                              : Json();
    // The start and source come from the first step of the press, the outcome from its last. If A
    // to B was stamped and B to C was not, source is A and reached is B.
    if (last)
      object["last_press"] = {{"started", last->start->started},
                              {"ended", last->end->ended},
                              {"source", last->start->source},
                              {"reached", last->reached()},
                              {"steps", history.size() - last->first},
                              {"outcome", last->end->outcome},
                              {"host", last->end->host},
                              {"user", last->end->user},
                              {"version", last->end->version}};
    else
      object["last_press"] = nullptr;
    object["press_held"] = held;
    // The holder is read only when the press is held; otherwise it is just the default object from
    // above.
    object["press_holder"] = held ? HolderJson(holder) : Json();
    WriteJson(out, object);
    out << "\n";
    return ff::kOk;
  }

  out << "Release: " << Escaped(release) << "\n";
  if (!pending)
    out << "Steps pending: unknown, " << Escaped(release) << " is not a release of the chain 4.00 to "
        << StepCatalogue().back().target << "\n";
  else if (pending->empty())
    out << "Steps pending: 0\n";
  else
    out << "Steps pending: " << pending->size() << " (next "
        << StepText(pending->front().source, pending->front().target) << ")\n";
  if (last) {
    out << "Last press: " << Escaped(last->start->started) << ", from "
        << Escaped(last->start->source) << " to " << Escaped(last->reached());
    // Only the last step can be other than stamped, because SamePress joins a step to the next
    // only if it was stamped. Its outcome therefore speaks for the whole press, and the step named
    // here is the one where the press stopped.
    if (last->end->outcome == "stamped")
      out << ", stamped";
    else
      out << ", " << Escaped(last->end->outcome) << " at "
          << Escaped(StepText(last->end->source, last->end->target));
    out << " (host " << Escaped(last->end->host) << ", user " << Escaped(last->end->user)
        << ", updater " << Escaped(last->end->version) << ")\n";
  } else {
    out << "Last press: none recorded\n";
  }
  if (held)
    out << "Press held: by " << Escaped(ff::DescribeHolder(holder)) << " since "
        << ff::HolderSince(holder) << "\n";
  else
    out << "Press held: no\n";
  return ff::kOk;
}

}  // namespace zelvan::db
