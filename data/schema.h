// The schema procedures from which every step of the upgrade is made:
// dictionary probes, adding fields by restructure, creating tables and
// seeding catalogue rows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/run_context.h"
#include "data/schema_defs.h"
#include "ff/client/components.h"
#include "ff/dictionary/dictionary.h"

namespace zelvan {

// --- Probes -----------------------------------------------------------------

// The server's dictionary of `table`, with the block size it was stored
// with. Raises ff::Error.
std::unique_ptr<ff::DataDictionary> FetchTableDictionary(ff::Database& database,
                                                         const std::string& table);

// Over the open table's field list: StepOk := true, then false when any
// probe name is a field's name (exact). Scans every field.
void FieldExists(RunContext& run, ff::Table& table, const std::vector<std::string>& probes);

// Over the first `count` fields of a dictionary: DictProbeOk likewise.
void FieldExists(RunContext& run, const ff::DataDictionary& dictionary,
                 const std::vector<std::string>& probes, int count);

// NAME=NAME for each field of the open table's field list, in order.
std::vector<std::string> BuildFieldMap(ff::Table& table);

// --- Adding fields by restructure -------------------------------------------

enum class RestructureKind {
  Fields,       // probes, new fields, optional index changes
  IndexesOnly,  // no probes (StepOk := true), index changes only
  Rebuild,      // no probes (StepOk := true), the table's own dictionary
};

enum class HandlerKind {
  LeavesStepOk,  // the error handler leaves StepOk as the probe set it
  SetsStepOk,    // StepOk := true after success, false on failure
};

// The table an operation works on: a named component, or `ffTable`
// switched to `tableName`.
struct TableTarget {
  ff::Table* component = nullptr;
  std::string tableName{};  // set only for ffTable
};

struct RestructureOp {
  TableTarget table{};
  std::string startLine{};
  std::vector<std::string> probes{};
  std::vector<FieldDescriptor> fields{};
  std::vector<IndexChange> indexChanges{};
  // Appended last only when neither probe finds it; touches no flag.
  std::optional<FieldDescriptor> optionalLastField{};
  std::string successLine{};
  std::string failureLine{};
  HandlerKind handler = HandlerKind::LeavesStepOk;
  RestructureKind kind = RestructureKind::Fields;
};

void AddFieldsByRestructure(RunContext& run, const RestructureOp& op);

// Polls the task until finished, pumping the window after each query and
// moving the gauge to the percent done. Raises ff::Error if a query fails.
void WaitForTask(RunContext& run, ff::TaskId task);

// --- Creating tables --------------------------------------------------------

struct CreateTableOp {
  std::string tableName{};
  std::vector<FieldDescriptor> fields{};
  std::vector<IndexDescriptor> indexes{};
  std::optional<std::string> startLine{};
  std::string successLine{};
  std::string failureLine{};
  std::string errorText{};  // carried by the error raised on failure
};

// Block size of the dictionaries of the tables the upgrade creates.
inline constexpr int kCreatedTableBlockSize = 8192;

// Builds the dictionary (block size kCreatedTableBlockSize) and asks the
// server to create the table; on a refusal logs the failure line and raises
// ff::Error.
void CreateTableWithIndexes(RunContext& run, const CreateTableOp& op);

// --- Seeding ----------------------------------------------------------------

// Rights catalogue through ffUziPopPrav: appends each row whose code is not
// there yet (case-insensitive, partial key).
void SeedGuarded(RunContext& run, const std::vector<RightsRow>& rows);

// Any table through ffTable: appends and posts every row.
void SeedUnguarded(RunContext& run, const std::string& table, const std::vector<SeedRow>& rows);

}  // namespace zelvan
