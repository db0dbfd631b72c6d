/*
 * Runs the SQL behind one database's catalog, table creation and press history. Catalog lookups go
 * by folded name and hand back the decoded dictionary, which table creation compares with the
 * wanted layout before it adds an entry. HoldsCatalog recognises a catalog by the comment that
 * CreateCatalog puts on it, so both must use the same text. The history table is separate from the
 * catalog: appending runs its creation SQL first, and reading accepts that it is absent.
 */
#include "ff/pg/pg_store.h"

#include "ff/dictionary/result.h"
#include "ff/engine/table_layout.h"
#include "ff/engine/text_fold.h"
#include "ff/pg/pg_layout.h"
#include "ff/pg/pg_values.h"

namespace ff::pg {
namespace {

Param Bytes(const std::string& bytes) { return Param{bytes, true}; }
Param Text(std::string text) { return Param{std::move(text), false}; }

// A bytea column read as bytes.
const FieldDescriptor kMemoField{"", FieldType::Memo};

}  // namespace

std::string PgStore::Table(std::string_view name) const { return Qualified(schema_, name); }

// The name is folded as AddTable folds it, so "Orders" and "ORDERS" reach the same entry; no match
// gives nullopt. The dictionary is a bytea column, so it goes through FromColumn as a Memo to undo
// the hex text before decoding.
std::optional<TableEntry> PgStore::Find(std::string_view name) {
  const Result found = conn_.Exec("SELECT id, name, dictionary, next_autoinc FROM " +
                                      Table(kCatalogTable) + " WHERE folded = $1",
                                  {Text(FoldCase(name))});
  if (!found.Rows()) return std::nullopt;
  return TableEntry{found.Int(0, 0), std::string(found.Text(0, 1)),
                    DataDictionary::Decode(std::get<std::string>(FromColumn(kMemoField, found, 0, 2))), found.Int(0, 3)};
}

std::vector<std::string> PgStore::TableNames() {
  const Result result = conn_.Exec("SELECT name FROM " + Table(kCatalogTable) + " ORDER BY id");
  std::vector<std::string> names;
  for (int i = 0; i < result.Rows(); ++i) names.emplace_back(result.Text(i, 0));
  return names;
}

// The id is worked out inside the INSERT: the aggregate yields one row even on an empty catalog,
// so the first table gets 0 + 1 = 1, and after ids 1 and 4 the next is 5.
std::int64_t PgStore::AddTable(const std::string& name, const DataDictionary& dict) {
  return conn_.Scalar("INSERT INTO " + Table(kCatalogTable) +
                          "(id, name, folded, dictionary) SELECT coalesce(max(id), 0) + 1, $1, "
                          "$2, $3 FROM " + Table(kCatalogTable) + " RETURNING id",
                      {Text(name), Text(FoldCase(name)), Bytes(dict.Encode())});
}

void PgStore::SaveDictionary(std::int64_t id, const DataDictionary& dict) {
  conn_.Exec("UPDATE " + Table(kCatalogTable) + " SET dictionary = $1 WHERE id = $2",
             {Bytes(dict.Encode()), Text(std::to_string(id))});
}

void PgStore::SaveNextAutoInc(std::int64_t id, std::int64_t next) {
  conn_.Exec("UPDATE " + Table(kCatalogTable) + " SET next_autoinc = $1 WHERE id = $2",
             {Text(std::to_string(next)), Text(std::to_string(id))});
}

std::string CurrentSchema(Connection& conn) {
  const Result result = conn.Exec("SELECT current_schema()");
  // current_schema() is null when no schema of the search path exists; callers see that as an
  // empty name.
  return result.Rows() && !result.IsNull(0, 0) ? std::string(result.Text(0, 0)) : std::string();
}

bool HoldsCatalog(Connection& conn, const std::string& schema) {
  // to_regclass gives null for a missing table instead of an error, so a schema without a catalog
  // answers false. A table that merely has the same name fails the comparison of comments.
  const Result result =
      conn.Exec("SELECT obj_description(to_regclass($1), 'pg_class')",
                {Text(Qualified(schema, kCatalogTable))});
  return result.Rows() && !result.IsNull(0, 0) && result.Text(0, 0) == kCatalogComment;
}

Status CreateCatalog(Connection& conn) {
  Transaction tx(conn);
  std::string schema = CurrentSchema(conn);
  if (schema.empty()) {
    // The search path names a schema that is not there yet: its first entry.
    const Result first = conn.Exec(
        "SELECT btrim(btrim(split_part(current_setting('search_path'), ',', 1)), '\"')");
    // A search path of "sales", public gives "sales" with its quotes as the first part; the inner
    // btrim takes off blanks, the outer one the quotes, leaving sales.
    schema = first.Rows() ? std::string(first.Text(0, 0)) : std::string();
    // An entry such as $user is a placeholder that PostgreSQL fills in, not a schema name to
    // create.
    if (schema.empty() || schema.starts_with("$")) return kErrCannotOpen;
    conn.Exec("CREATE SCHEMA IF NOT EXISTS " + Quote(schema));
  }
  // pg_class lists views, indexes and sequences too, so any relation of that name blocks the
  // creation, with or without our comment. relname is compared as plain text, while
  // to_regnamespace parses an identifier and needs the quoted form.
  if (conn.Scalar("SELECT count(*) FROM pg_class WHERE relname = $1 AND relnamespace = "
                  "to_regnamespace($2)",
                  {Text(kCatalogTable), Text(Quote(schema))}))
    return kErrIo;
  conn.Exec(CreateCatalogSql(schema));
  // COMMENT takes no statement parameters, hence the literal.
  conn.Exec("COMMENT ON TABLE " + Qualified(schema, kCatalogTable) + " IS " +
            Literal(kCatalogComment));
  tx.Commit();
  return kOk;
}

// Checks come before the transaction, so a refused request changes nothing. Asking again for a
// table that exists with the same layout succeeds; a different layout is kErrTableExists.
Status CreateTableIn(PgStore& store, const std::string& name, const DataDictionary& dict) {
  if (Status bad = CheckTableName(name); !bad.ok()) return bad;
  // size() counts bytes, as PostgreSQL's identifier limit does; it would cut a longer name short,
  // and the table would no longer match its catalog entry.
  if (name.size() > kMaxIdentifier) return kErrBadRequest;
  if (Status bad = CheckLayout(dict); !bad.ok()) return bad;
  for (const FieldDescriptor& field : dict.Fields())
    if (field.name.size() > kMaxIdentifier) return kErrBadDictionary;
  if (const auto existing = store.Find(name))
    return existing->dict.SameLayout(dict) ? kOk : kErrTableExists;

  Transaction tx(store.conn());
  // The entry comes first because the index SQL below needs its id.
  const std::int64_t id = store.AddTable(name, dict);
  store.conn().Exec(CreateTableSql(store.schema(), name, dict));
  // Index 0 gets no CREATE INDEX here: with an IndexCount of 3 the loop makes indexes 1 and 2.
  for (int i = 1; i < dict.IndexCount(); ++i)
    store.conn().Exec(CreateIndexSql(store.schema(), name, id, dict, i));
  tx.Commit();
  return kOk;
}

void AppendHistoryTo(PgStore& store, const HistoryEntry& entry) {
  store.conn().Exec(CreateHistorySql(store.schema()));
  std::string log;
  // Each line ends in '\n', the mark ReadHistoryOf splits on: lines a and b are stored as
  // "a\nb\n".
  for (const std::string& line : entry.log) log += line + '\n';
  // user is a reserved word in PostgreSQL, so the column has to stay quoted.
  store.conn().Exec("INSERT INTO " + store.Table(kHistoryTable) +
                        "(source, target, started, ended, duration_ms, outcome, log, version, "
                        "host, \"user\") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                    {Text(entry.source), Text(entry.target), Text(entry.started),
                     Text(entry.ended), Text(std::to_string(entry.durationMs)),
                     Text(entry.outcome), Text(log), Text(entry.version), Text(entry.host),
                     Text(entry.user)});
}

std::vector<HistoryEntry> ReadHistoryOf(PgStore& store) {
  std::vector<HistoryEntry> entries;
  const Result exists = store.conn().Exec("SELECT to_regclass($1) IS NOT NULL",
                                          {Text(store.Table(kHistoryTable))});
  // A database without a history table has an empty history; selecting from it would fail.
  if (exists.Text(0, 0) != "t") return entries;
  const Result rows = store.conn().Exec(
      "SELECT source, target, started, ended, duration_ms, outcome, log, version, host, "
      "\"user\" FROM " + store.Table(kHistoryTable) + " ORDER BY id");
  for (int r = 0; r < rows.Rows(); ++r) {
    HistoryEntry& e = entries.emplace_back();
    std::string* texts[] = {&e.source, &e.target, &e.started, &e.ended};
    for (int c = 0; c < 4; ++c) *texts[c] = rows.Text(r, c);
    e.durationMs = rows.Int(r, 4);
    e.outcome = rows.Text(r, 5);
    const std::string_view log = rows.Text(r, 6);
    // For "a\nb\n" the pieces start at 0 and 2, then start is 4, the size, and the loop ends
    // without an extra empty line. Empty lines in between are kept, and a last piece without '\n'
    // runs to the end of the text.
    for (std::size_t start = 0, end; start < log.size(); start = end + 1) {
      end = log.find('\n', start);
      if (end == std::string_view::npos) end = log.size();
      e.log.emplace_back(log.substr(start, end - start));
    }
    e.version = rows.Text(r, 7);
    e.host = rows.Text(r, 8);
    e.user = rows.Text(r, 9);
  }
  return entries;
}

}  // namespace ff::pg
