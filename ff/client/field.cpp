/*
 * Gives typed access to one column of a table's current row. A field holds no value itself: reads
 * fetch it from the table by position_ and convert it, while writes convert to the stored form
 * first and then hand it to Table::SetValue. A conversion that yields nothing becomes a kErrRange
 * error naming table and field.
 */
#include "ff/client/components.h"
#include "ff/client/field_convert.h"

namespace ff {
namespace {

// An empty optional means the conversion failed, not that the value is null. A null field passes,
// because the converters turn null into 0, 0.0 or false.
template <typename T>
T Required(std::optional<T> value, const std::string& context, const std::string& shown,
           const char* wanted) {
  if (!value) throw Error(kErrRange, context + ": \"" + shown + "\" is not " + wanted);
  return *value;
}

}  // namespace

Field::Field(Table* table, FieldDescriptor descriptor, std::string displayLabel)
    : table_(table), descriptor_(std::move(descriptor)), displayLabel_(std::move(displayLabel)) {}

std::string Field::Context() const { return table_->Context() + ", field \"" + Name() + "\""; }

const Value& Field::Current() const { return table_->CurrentValue(position_); }

bool Field::IsNull() const { return ff::IsNull(Current()); }

std::string Field::AsString() const { return convert::ToText(Type(), Current()); }

std::int64_t Field::AsInteger() const {
  return Required(convert::ToInteger(Current()), Context(), AsString(), "an integer");
}

bool Field::AsBoolean() const {
  return Required(convert::ToBoolean(Current()), Context(), AsString(), "a Boolean");
}

double Field::AsFloat() const {
  return Required(convert::ToFloat(Current()), Context(), AsString(), "a number");
}

// The value is checked before the table is touched, so a refused one leaves the pending row as it
// was.
void Field::Assign(std::optional<Value> value, const std::string& shown) {
  const std::string wanted = "a valid " + std::string(FieldTypeName(Type())) + " value";
  table_->SetValue(position_, Required(std::move(value), Context(), shown, wanted.c_str()));
}

void Field::SetAsString(const std::string& text) { Assign(convert::FromText(Type(), text), text); }

void Field::SetAsInteger(std::int64_t value) {
  Assign(convert::FromInteger(Type(), value), std::to_string(value));
}

void Field::SetAsBoolean(bool value) {
  Assign(convert::FromBoolean(Type(), value), value ? "True" : "False");
}

void Field::SetAsFloat(double value) {
  // Shown as a Double whatever the field's own type, so the message gives the number as passed in.
  Assign(convert::FromFloat(Type(), value), convert::ToText(FieldType::Double, Value(value)));
}

void Field::Clear() { table_->SetValue(position_, Value()); }

}  // namespace ff
