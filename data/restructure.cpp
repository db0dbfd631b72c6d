/*
 * Changes the structure of existing tables through a server task. AddFieldsByRestructure opens the
 * table, probes its field list and then its fetched dictionary, edits that dictionary and submits
 * it with a map of the old fields. WaitForTask then polls until the task ends, keeping the window
 * alive, and its errors count as failures of the operation.
 */
#include <algorithm>

#include "data/schema.h"

namespace zelvan {
namespace {

// Opens the operation's table: ffTable is first switched to its name.
ff::Table& OpenTarget(const TableTarget& target) {
  ff::Table& table = *target.component;
  if (!target.tableName.empty()) {
    // The table is closed before it gets another name, so that Open below opens the new one.
    table.Close();
    table.SetTableName(target.tableName);
  }
  table.Open();
  return table;
}

bool TableHasField(ff::Table& table, const std::string& name) {
  for (int i = 0; i < table.FieldCount(); ++i)
    if (table.FieldAt(i).Name() == name) return true;
  return false;
}

bool DictionaryHasField(const ff::DataDictionary& dictionary, const std::string& name,
                        int count) {
  count = std::min(count, dictionary.FieldCount());
  for (int i = 0; i < count; ++i)
    if (dictionary.Field(i).name == name) return true;
  return false;
}

void ApplyIndexChange(ff::DataDictionary& dictionary, const IndexChange& change) {
  // Removal comes first, so removePosition counts the indexes as they stand before this change's
  // addition. Later changes in a list see the result of earlier ones.
  if (change.removePosition) dictionary.RemoveIndex(*change.removePosition);
  if (change.add) dictionary.AddIndex(*change.add);
}

}  // namespace

void AddFieldsByRestructure(RunContext& run, const RestructureOp& op) {
  ff::Table& table = OpenTarget(op.table);
  run.LogLine(op.startLine);
  // Taken before any field is added, so it lists only fields that already hold data; a field A
  // gives "A=A".
  const std::vector<std::string> fieldMap = BuildFieldMap(table);
  table.Close();
  run.view.SetGaugeRange(0, 100);
  table.Open();

  const bool probing = op.kind == RestructureKind::Fields;
  // Read while the table is open; it later limits the dictionary probes to as many fields as the
  // table showed.
  const int fieldCount = table.FieldCount();
  bool addOptional = op.optionalLastField.has_value();
  if (probing) {
    FieldExists(run, table, op.probes);
    // Finding the optional field merely drops it from the additions; the required fields are still
    // added.
    if (addOptional && TableHasField(table, op.optionalLastField->name)) addOptional = false;
  } else {
    run.StepOk = true;
  }
  // A probe name that is already a field ends the operation here, before the dictionary is fetched
  // or changed.
  if (!run.StepOk) return;

  table.Close();
  const std::string tableName = table.TableName();
  std::unique_ptr<ff::DataDictionary> dictionary =
      FetchTableDictionary(run.data.ffDatabase, tableName);
  if (probing) {
    FieldExists(run, *dictionary, op.probes, fieldCount);
    if (addOptional && DictionaryHasField(*dictionary, op.optionalLastField->name, fieldCount))
      addOptional = false;
    if (!run.DictProbeOk) return;
  }

  try {
    if (op.kind == RestructureKind::Fields) {
      // Order matters: the new fields go in as listed, the optional one after them, and index
      // changes last, when the fields they may refer to exist.
      for (const FieldDescriptor& field : op.fields) dictionary->AddField(field);
      if (addOptional) dictionary->AddField(*op.optionalLastField);
    }
    if (op.kind != RestructureKind::Rebuild)
      for (const IndexChange& change : op.indexChanges) ApplyIndexChange(*dictionary, change);
    ff::TaskId task = -1;
    ff::Check(run.data.ffDatabase.RestructureTable(tableName.substr(0, ff::kMaxTableNameLength),
                                                   *dictionary, fieldMap, &task),
              "Restructuring " + tableName);
    // The restructure call only starts the task; success may be logged only after this wait
    // returns without throwing.
    WaitForTask(run, task);
    table.Close();
    run.LogLine(op.successLine);
    run.view.ProcessMessages();
    if (op.handler == HandlerKind::SetsStepOk) run.StepOk = true;
  } catch (const std::exception&) {
    // The exception stops here, so the caller learns of the failure from this line and, with
    // SetsStepOk, from StepOk.
    run.LogLine(op.failureLine);
    if (op.handler == HandlerKind::SetsStepOk) run.StepOk = false;
  }
}

void WaitForTask(RunContext& run, ff::TaskId task) {
  bool finished = false;
  while (!finished) {
    ff::TaskStatus status;
    ff::Check(run.data.ffSession.GetTaskStatus(task, &finished, &status),
              "Querying the status of task " + std::to_string(task));
    // Messages are pumped before the interrupt test, so a request made in the window takes effect
    // in the same round.
    run.view.ProcessMessages();
    if (run.view.InterruptRequested()) throw RunInterrupted{};
    run.view.SetGaugePosition(status.percentDone);
    // A task that ended in failure is a failure of the operation, never a
    // success line over an unchanged table.
    if (finished && status.result != ff::kOk)
      throw ff::Error(status.result, "Task " + std::to_string(task) + " failed: " +
                                         ff::ResultText(status.result));
  }
}

}  // namespace zelvan
