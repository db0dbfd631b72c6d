#include "data/schema.h"

namespace zelvan {

void CreateTableWithIndexes(RunContext& run, const CreateTableOp& op) {
  if (op.startLine) run.LogLine(*op.startLine);
  ff::DataDictionary dictionary(8192);
  for (const FieldDef& field : op.fields) AddFieldDef(dictionary, field);
  for (const IndexDef& index : op.indexes) AddIndexDef(dictionary, index);
  const int result = run.data.ffDatabase.CreateTable(op.tableName.substr(0, 255), dictionary);
  if (result != ff::kOk) {
    run.LogLine(op.failureLine);
    throw ff::Error(result, op.errorText);
  }
  run.LogLine(op.successLine);
}

}  // namespace zelvan
