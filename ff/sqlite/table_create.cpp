/*
 * Creates a table as one unit: catalog entry, SQL table and indexes.
 */
#include "ff/dictionary/result.h"
#include "ff/engine/table_layout.h"
#include "ff/sqlite/table_ops.h"

namespace ff {

Status CreateTableIn(Store& store, const std::string& name, const DataDictionary& dict) {
  if (Status bad = CheckTableName(name); !bad.ok()) return bad;
  if (Status bad = CheckLayout(dict); !bad.ok()) return bad;
  // Creating the same layout again succeeds without touching anything.
  if (const auto existing = store.Find(name))
    return existing->dict.SameLayout(dict) ? kOk : kErrTableExists;

  WriteTransaction tx(store.db());
  // The catalog entry comes first because the index SQL needs its id; an exception before Commit
  // undoes all of it.
  const std::int64_t id = store.AddTable(name, dict);
  store.db().exec(CreateTableSql(name, dict));
  for (int i = 1; i < dict.IndexCount(); ++i) store.db().exec(CreateIndexSql(name, id, dict, i));
  tx.Commit();
  return kOk;
}

}  // namespace ff
