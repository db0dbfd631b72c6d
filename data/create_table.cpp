/*
 * Creates one table from an operation's field and index lists and logs the outcome.
 */
#include "data/schema.h"

namespace zelvan {

void CreateTableWithIndexes(RunContext& run, const CreateTableOp& op) {
  if (op.startLine) run.LogLine(*op.startLine);
  const auto dictionary = ff::DataDictionary::Of(kCreatedTableBlockSize, op.fields, op.indexes);
  const int result =
      run.data.ffDatabase.CreateTable(op.tableName.substr(0, ff::kMaxTableNameLength), dictionary);
  // The failure line is logged before the throw, which skips the success line.
  if (result != ff::kOk) {
    run.LogLine(op.failureLine);
    throw ff::Error(result, op.errorText);
  }
  run.LogLine(op.successLine);
}

}  // namespace zelvan
