/*
 * Implements a table component: a forward cursor over rows fetched in batches, and an edit buffer
 * for one pending row. BindFields links fields to column positions on opening, and those positions
 * index the row values, columns_ and touched_ alike. Reads come from the batch in Browse state and
 * from edit_ otherwise. Moving the cursor first settles a pending edit through CheckBrowseMode.
 * Post sends the touched columns and replaces the batch with what the server returns.
 */
#include <algorithm>

#include "ff/client/components.h"

namespace ff {
namespace {

// Used for reading on and for the rows asked for with a Post.
constexpr int kBatchRows = 256;
// Rows that travel with a remote open: a table is mostly opened to be
// restructured or to have its current row stamped, rarely to be walked
// (a walk reads on in whole batches, usually from First).
constexpr int kRowsWithOpen = 16;

FieldDescriptor Declared(const std::string& name, FieldType type, int size) {
  FieldDescriptor field;
  field.name = name;
  field.type = type;
  field.units = size;
  return field;
}

}  // namespace

Table::Table(Database* database, std::string tableName)
    : database_(database), tableName_(std::move(tableName)) {
  database_->tables_.push_back(this);
}

Table::~Table() {
  Deactivate();
  if (database_) std::erase(database_->tables_, this);
}

std::string Table::Context() const { return "Table \"" + tableName_ + "\""; }

void Table::CheckActive() const {
  if (!active_) throw Error(kErrInvalidState, Context() + " is not open");
}

void Table::SetTableName(const std::string& name) {
  // The name goes along with every read and write, so it must not change under an open cursor.
  if (active_)
    throw Error(kErrInvalidState, Context() + " is open; its name cannot change to \"" + name + "\"");
  tableName_ = name;
}

void Table::AddPersistentField(const std::string& name, FieldType type, int size,
                               const std::string& displayLabel) {
  if (active_) throw Error(kErrInvalidState, Context() + " is open; no field can be added");
  if (FindField(name))
    throw Error(kErrBadRequest, Context() + ": field \"" + name + "\" is already defined");
  // persistent_ and fields_ grow together: entry i of one describes entry i of the other, and
  // BindFields and UnbindFields rely on that.
  persistent_.push_back({name, type, size, displayLabel});
  fields_.push_back(std::unique_ptr<Field>(
      new Field(this, Declared(name, type, size), displayLabel.empty() ? name : displayLabel)));
}

void Table::SetActive(bool active) {
  if (active)
    Activate();
  else
    Deactivate();
}

void Table::Activate() {
  if (active_) return;
  if (tableName_.empty()) throw Error(kErrNoSuchTable, "A table component has no table name");
  try {
    std::string stream;
    std::vector<Row> rows;
    Service& server = database_->service();
    bool read = false;  // whether a failure is the first rows' read
    const bool rowsToo = server.ReadsRowsWithOpen();
    const Status opened =
        rowsToo ? server.OpenTable(database_->Id(), tableName_, kRowsWithOpen, &stream, &rows)
                : server.GetDictionary(database_->Id(), tableName_, &stream);
    // A failure that still delivered a dictionary means the table was found and only its rows
    // could not be read. The fields are then bound first, so a missing field is reported ahead of
    // the read failure.
    if (!opened.ok() && !stream.empty()) read = true;
    if (!read) Check(opened, Context() + " cannot be opened");
    BindFields(DataDictionary::Decode(stream));
    Check(opened, Context() + ": rows cannot be read");
    SetBatch(std::move(rows));
    // Has to follow SetBatch, which clears the flag. When only the dictionary was fetched, the
    // first access to a row does the reading.
    unread_ = !rowsToo;
  } catch (...) {
    // Undoes a half-finished binding. As active_ is set last, the table stays closed after any
    // failure.
    UnbindFields();
    throw;
  }
  state_ = State::Browse;
  active_ = true;
}

// A pending edit is dropped here, not posted.
void Table::Deactivate() noexcept {
  active_ = false;
  state_ = State::Browse;
  edit_ = {};
  touched_.clear();
  batch_.clear();
  pos_ = 0;
  eof_ = true;
  unread_ = false;
  UnbindFields();
}

void Table::BindFields(const DataDictionary& dictionary) {
  columns_.clear();
  for (const FieldDescriptor& field : dictionary.Fields()) columns_.push_back(field.name);
  // Without persistent fields, one field is made for each column and lives until the table closes.
  if (persistent_.empty()) {
    for (int i = 0; i < dictionary.FieldCount(); ++i) {
      const FieldDescriptor& field = dictionary.Field(i);
      fields_.push_back(std::unique_ptr<Field>(new Field(this, field, field.name)));
      fields_.back()->position_ = i;
    }
    return;
  }
  // Only the declared fields are linked, in their own order. With columns A, B, C and the single
  // persistent field C, fields_[0] gets position 2.
  for (std::size_t i = 0; i < persistent_.size(); ++i) {
    const int position = dictionary.FieldIndex(persistent_[i].name);
    if (position < 0)
      throw Error(kErrNoSuchField,
                  Context() + " has no field \"" + persistent_[i].name + "\"");
    // The table's own definition governs how values are read and written.
    fields_[i]->descriptor_ = dictionary.Field(position);
    fields_[i]->position_ = position;
  }
}

void Table::UnbindFields() noexcept {
  columns_.clear();
  if (persistent_.empty()) {
    fields_.clear();
    return;
  }
  // Persistent fields keep their objects, so pointers to them survive closing. Position -1 marks
  // them as unbound.
  for (std::size_t i = 0; i < persistent_.size(); ++i) {
    const PersistentDef& def = persistent_[i];
    fields_[i]->descriptor_ = Declared(def.name, def.type, def.size);
    fields_[i]->position_ = -1;
  }
}

Field* Table::FindField(const std::string& name) {
  for (auto& field : fields_)
    if (field->Name() == name) return field.get();
  return nullptr;
}

Field& Table::FieldByName(const std::string& name) {
  if (Field* field = FindField(name)) return *field;
  throw Error(kErrNoSuchField, Context() + " has no field \"" + name + "\"");
}

// --- Cursor -------------------------------------------------------------------

std::vector<Row> Table::ReadBatch(std::int64_t afterRowId) const {
  // Rows are asked for after a given row id; 0 stands for the start of the table.
  std::vector<Row> rows;
  Service& server = database_->service();
  Check(server.ReadRows(database_->Id(), tableName_, afterRowId, kBatchRows, &rows),
        Context() + ": rows cannot be read");
  return rows;
}

void Table::ReadFrom(std::int64_t afterRowId) { SetBatch(ReadBatch(afterRowId)); }

void Table::SetBatch(std::vector<Row> rows) const {
  batch_ = std::move(rows);
  pos_ = 0;
  eof_ = batch_.empty();
  unread_ = false;
}

void Table::ReadIfUnread() const {
  if (unread_) SetBatch(ReadBatch(0));
}

const Row* Table::CurrentRow() const {
  ReadIfUnread();
  // The pointer leads into batch_ and is good only until the next SetBatch. After the last row,
  // with eof_ set, it still gives that row.
  return batch_.empty() ? nullptr : &batch_[pos_];
}

void Table::First() {
  CheckActive();
  CheckBrowseMode();
  ReadFrom(0);
}

void Table::Next() {
  CheckActive();
  CheckBrowseMode();
  ReadIfUnread();
  if (batch_.empty()) return;
  // With 256 rows loaded, pos_ 255 is the last; the next step then reads on after that row's id.
  if (pos_ + 1 < batch_.size()) {
    ++pos_;
    return;
  }
  // At the end of the batch: the next one, or Eof on the last row.
  std::vector<Row> rows = ReadBatch(batch_.back().rowId);
  // Only an empty read counts as the end, so a short batch, such as the 16 rows from opening, is
  // simply followed by another read. The old batch is still in place, which keeps the last row
  // current.
  if (rows.empty()) {
    eof_ = true;
    return;
  }
  batch_ = std::move(rows);
  pos_ = 0;
}

bool Table::Locate(const std::string& field, const Value& key, LocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  const Field& keyField = FieldByName(field);
  bool found = false;
  Row row;
  Service& server = database_->service();
  Check(server.Locate(database_->Id(), tableName_, keyField.Name(), key, options, &found, &row),
        Context() + ": field \"" + field + "\" cannot be searched");
  // A failed search leaves the batch and the position alone.
  if (!found) return false;
  // The found row is the current one; Next reads on after it.
  SetBatch({std::move(row)});
  return true;
}

// --- Values and editing ---------------------------------------------------------

const Value& Table::CurrentValue(int position) const {
  // Static because a reference is returned. It stands in for an empty table, an unbound field and
  // a row with fewer values than columns.
  static const Value kNull;
  CheckActive();
  const Row* row = state_ == State::Browse ? CurrentRow() : &edit_;
  if (!row || position < 0 || position >= static_cast<int>(row->values.size())) return kNull;
  return row->values[position];
}

void Table::SetValue(int position, Value value) {
  CheckActive();
  if (state_ == State::Browse)
    throw Error(kErrInvalidState, Context() + " is not in append or edit mode");
  // at() throws for an unbound field, whose position -1 is out of range, before touched_ is
  // changed.
  edit_.values.at(position) = std::move(value);
  touched_.at(position) = true;
}

void Table::Append() {
  CheckActive();
  CheckBrowseMode();
  // Starts with nulls throughout and row id 0, which marks a row not yet stored.
  edit_ = Row{0, std::vector<Value>(columns_.size())};
  touched_.assign(columns_.size(), false);
  state_ = State::Insert;
}

void Table::Edit() {
  CheckActive();
  // While a row is already being added or edited, the call keeps the pending values.
  if (state_ != State::Browse) return;
  const Row* row = CurrentRow();
  if (!row) throw Error(kErrNoCurrentRow, Context() + " has no current row to edit");
  edit_ = *row;
  // A row may come with fewer values than there are columns; padding it with nulls lets Post index
  // edit_ and touched_ alike.
  edit_.values.resize(columns_.size());
  touched_.assign(columns_.size(), false);
  state_ = State::Edit;
}

void Table::Post() {
  CheckActive();
  if (state_ == State::Browse)
    throw Error(kErrInvalidState, Context() + " is not in append or edit mode");
  std::vector<FieldValue> values;
  // Columns that were not set are left out, so an edit sends just its changes. A column set to its
  // old value still counts as touched.
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (touched_[i]) values.push_back({columns_[i], edit_.values[i]});

  Service& server = database_->service();
  std::int64_t rowId = state_ == State::Insert ? 0 : edit_.rowId;
  std::vector<Row> rows;
  bool written = false;
  // The current row becomes the one just written, as the engine holds it.
  const Status posted =
      server.PostRow(database_->Id(), tableName_, &rowId, values, kBatchRows, &rows, &written);
  // If nothing was written, the pending row and state stay, so the caller can correct a value and
  // post again.
  if (!written)
    Check(posted, Context() + (state_ == State::Insert ? ": the new row cannot be posted"
                                                       : ": the row cannot be posted"));
  // The row is stored by now, so the edit ends before the status is checked again. Otherwise a
  // failure in reading rows back would leave it pending, to be posted twice.
  Cancel();
  Check(posted, Context() + ": rows cannot be read");
  SetBatch(std::move(rows));
}

void Table::Cancel() {
  state_ = State::Browse;
  edit_ = {};
  touched_.clear();
}

void Table::CheckBrowseMode() {
  if (state_ == State::Browse) return;
  // An untouched row is dropped instead of posted, so two Append calls in a row store no empty
  // row. If Post throws, the move that called this does not take place.
  if (std::find(touched_.begin(), touched_.end(), true) != touched_.end())
    Post();
  else
    Cancel();
}

}  // namespace ff
