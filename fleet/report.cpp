/*
 * Formats the results of press, plan and status, each as a text table for people and as JSON for
 * programs. The table functions build rows of cells and leave the alignment to Table; the JSON
 * functions start from OutcomeJson or ProbeJson, which hold the fields the commands share. Nothing
 * here contacts a store: the input is finished rows, probes and the journal's records.
 */
#include "fleet/report.h"

#include <algorithm>
#include <cstdio>

namespace zelvan::fleet {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Gives an empty value a visible mark, so that a column in the table does not look missing.
std::string Or(const std::string& text, const char* fallback) {
  return text.empty() ? fallback : text;
}

std::string LastPressText(const nlohmann::json& last) {
  if (!last.is_object()) return "none recorded";
  return last.value("started", "") + " " + last.value("source", "") + " -> " +
         last.value("reached", "") + " " + last.value("outcome", "");
}

// Empty both when the journal has no entry for the store and when its entry names no backup.
std::string LatestBackup(const nlohmann::json& journal, const std::string& store) {
  if (!journal.contains(store)) return "";
  return journal[store].value("backup", "");
}

// What plan and status both say of a store.
nlohmann::json ProbeJson(const ProbedStore& s) {
  return {{"store", s.store->name},  {"server", s.store->where()},
          {"alias", s.store->alias},  {"reachable", s.probe.reachable},
          {"cause", s.probe.cause},   {"release", s.probe.release}};
}

}  // namespace

// Each row needs exactly as many cells as the header, because cells and widths are reached by the
// same index without a check. A column is as wide as its longest cell, counted in bytes, plus two
// blanks: under the header "store", the cell "a" gets 5 - 1 + 2 = 6 blanks after it.
std::string Table(const std::vector<std::string>& header,
                  const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) {
    widths[c] = header[c].size();
    for (const auto& row : rows) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      out += cells[c];
      // The last column is not padded, so a long cause does not widen the other lines.
      if (c + 1 < cells.size()) out += std::string(widths[c] - cells[c].size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    text += out + "\n";
  };
  line(header);
  for (const auto& row : rows) line(row);
  return text;
}

std::string PressSummary(const std::vector<StoreRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  for (const StoreRow& row : rows) {
    const StoreOutcome& o = row.outcome;
    // A skipped store was never started in this run, so a duration of 0.0 s would mislead; dashes
    // stand there instead.
    const bool ran = o.outcome != "skipped";
    cells.push_back({row.store->name, row.store->where(), ran ? Or(o.from, "-") : "-",
                     ran ? Or(o.to, "-") : "-", std::to_string(o.steps),
                     ran ? Seconds(o.seconds) : "-", Or(o.backup, "-"),
                     o.outcome + (row.earlier ? " (earlier)" : ""), Or(o.cause, "-")});
  }
  return Table({"store", "server", "from", "to", "steps", "duration", "backup", "outcome", "cause"},
               cells);
}

nlohmann::json PressJson(const std::vector<StoreRow>& rows, int exitStatus) {
  nlohmann::json stores = nlohmann::json::array();
  for (const StoreRow& row : rows) {
    // Begins with the same fields the journal records and adds what identifies the store.
    nlohmann::json store = OutcomeJson(row.outcome);
    store["store"] = row.store->name;
    store["server"] = row.store->where();
    store["alias"] = row.store->alias;
    store["earlier"] = row.earlier;
    stores.push_back(std::move(store));
  }
  return {{"stores", stores}, {"exit_status", exitStatus}};
}

std::string PlanTable(const std::vector<ProbedStore>& stores) {
  std::vector<std::vector<std::string>> cells;
  for (const ProbedStore& s : stores) {
    const StoreProbe& p = s.probe;
    // Shows the first reason that applies: why the store is unreachable, then damage, then who
    // holds it, and only then the next pending step. The order matters, as a held store may have
    // pending steps too.
    std::string detail = !p.reachable ? p.cause : !p.damage.empty() ? p.damage
                         : p.held     ? "by " + p.holder
                         : p.pending.empty() ? ""
                                             : "next " + p.pending.front();
    // The step count is given only for a reachable store in the chain; elsewhere a dash keeps it
    // apart from a true 0.
    cells.push_back({s.store->name, s.store->where(), s.store->alias,
                     p.reachable ? Or(p.release, "(none)") : "-",
                     p.reachable && p.inChain ? std::to_string(p.pending.size()) : "-", p.State(),
                     Or(detail, "-")});
  }
  return Table({"store", "server", "alias", "release", "steps", "state", "detail"}, cells);
}

nlohmann::json PlanJson(const std::vector<ProbedStore>& stores, int exitStatus) {
  nlohmann::json list = nlohmann::json::array();
  for (const ProbedStore& s : stores) {
    const StoreProbe& p = s.probe;
    nlohmann::json store = ProbeJson(s);
    store.update({{"in_chain", p.inChain},
                  {"steps", p.pending},
                  {"held", p.held},
                  {"holder", p.holder},
                  {"damage", p.damage},
                  {"state", p.State()}});
    list.push_back(store);
  }
  return {{"stores", list}, {"exit_status", exitStatus}};
}

// Reuses the ranking of FleetExitStatus by dressing each probe up as a row. "to press" and states
// that begin with "at " become "current", so pending work alone is no error; other states pass
// unchanged and must be spelled as FleetExitStatus tests them.
int PlanExitStatus(const std::vector<ProbedStore>& stores) {
  std::vector<StoreRow> rows;
  for (const ProbedStore& s : stores) {
    StoreRow row{s.store, {}, false};
    const std::string state = s.probe.State();
    row.outcome.outcome = state == "to press" || state.starts_with("at ") ? "current" : state;
    rows.push_back(row);
  }
  return FleetExitStatus(rows);
}

// Joins two sources: the backup comes from the journal and is shown even for an unreachable store,
// while release, last press and hold come from the probe and turn to dashes then.
std::string StatusTable(const std::vector<ProbedStore>& stores, const nlohmann::json& journal) {
  std::vector<std::vector<std::string>> cells;
  for (const ProbedStore& s : stores) {
    const StoreProbe& p = s.probe;
    cells.push_back({s.store->name, s.store->where(), p.reachable ? Or(p.release, "(none)") : "-",
                     p.reachable ? LastPressText(p.lastPress) : "-",
                     !p.reachable ? "-" : p.held ? "held by " + p.holder : "free",
                     Or(LatestBackup(journal, s.store->name), "-"),
                     p.reachable ? "reachable" : "unreachable: " + p.cause});
  }
  return Table({"store", "server", "release", "last press", "hold", "latest backup", "reachability"},
               cells);
}

nlohmann::json StatusJson(const std::vector<ProbedStore>& stores, const nlohmann::json& journal) {
  nlohmann::json list = nlohmann::json::array();
  for (const ProbedStore& s : stores) {
    const StoreProbe& p = s.probe;
    const std::string backup = LatestBackup(journal, s.store->name);
    nlohmann::json store = ProbeJson(s);
    // A store without a recorded backup gets null, not an empty string, so a reader can tell that
    // there is none.
    store.update({{"last_press", p.lastPress},
                  {"held", p.held},
                  {"holder", p.holder},
                  {"latest_backup", backup.empty() ? nlohmann::json() : nlohmann::json(backup)}});
    list.push_back(store);
  }
  return {{"stores", list}};
}

}  // namespace zelvan::fleet
