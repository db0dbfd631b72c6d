/*
 * Copies engine values, rows, task states, press holders and history entries to protocol messages
 * and back. Rows and field values are built from the single-value conversions, so null has one
 * meaning throughout: a value message with no kind set. The repeated-field writers append to the
 * target and do not clear it, so callers pass an empty one. Fault points go through one table that
 * serves both directions.
 */
#include "ff/proto/wire_convert.h"

#include <type_traits>

namespace ff::wire {

void ToWire(const Value& value, zelvan::wire::Value* out) {
  std::visit(
      [out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The types are compared exactly, so a bool is never widened to an integer on the way.
        if constexpr (std::is_same_v<T, bool>) {
          out->set_boolean(v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out->set_integer(v);
        } else if constexpr (std::is_same_v<T, double>) {
          out->set_real(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out->set_text(v);
        } else {
          // Null: clearing also drops a kind that a reused message still carried.
          out->clear_kind();
        }
      },
      value);
}

Value FromWire(const zelvan::wire::Value& value) {
  switch (value.kind_case()) {
    case zelvan::wire::Value::kBoolean:
      return value.boolean();
    case zelvan::wire::Value::kInteger:
      // The cast picks the variant's std::int64_t alternative exactly, whatever integer type the
      // generated getter returns.
      return static_cast<std::int64_t>(value.integer());
    case zelvan::wire::Value::kReal:
      return value.real();
    case zelvan::wire::Value::kText:
      return value.text();
    // No kind set is how ToWire sends null.
    default:
      return std::monostate{};
  }
}

Value FromWire(zelvan::wire::Value&& value) {
  // Only text is worth moving; the other kinds are cheap to copy and go through the const
  // overload. Afterwards the message's text is unspecified and must not be read.
  if (value.kind_case() == zelvan::wire::Value::kText) return std::move(*value.mutable_text());
  return FromWire(static_cast<const zelvan::wire::Value&>(value));
}

// Values travel by position, without field names, so both ends must agree on the field order.
// Nulls are sent too, which keeps later values in their places.
void ToWire(const Row& row, zelvan::wire::Row* out) {
  out->set_row_id(row.rowId);
  out->mutable_values()->Reserve(static_cast<int>(row.values.size()));
  for (const Value& v : row.values) ToWire(v, out->add_values());
}

Row FromWire(const zelvan::wire::Row& row) {
  Row out;
  out.rowId = row.row_id();
  out.values.reserve(row.values_size());
  // `v` is const here, so texts are copied and the message stays intact.
  for (const auto& v : row.values()) out.values.push_back(FromWire(v));
  return out;
}

void ToWire(const std::vector<FieldValue>& values,
            google::protobuf::RepeatedPtrField<zelvan::wire::FieldValue>* out) {
  out->Reserve(static_cast<int>(values.size()));
  for (const FieldValue& fv : values) {
    auto* item = out->Add();
    item->set_field(fv.field);
    // mutable_value() creates the message even for null, so a null value is sent as present but
    // without a kind.
    ToWire(fv.value, item->mutable_value());
  }
}

std::vector<FieldValue> FromWire(
    const google::protobuf::RepeatedPtrField<zelvan::wire::FieldValue>& values) {
  std::vector<FieldValue> out;
  out.reserve(values.size());
  for (const auto& item : values) out.push_back({item.field(), FromWire(item.value())});
  return out;
}

void ToWire(const TaskStatus& status, zelvan::wire::TaskStatusReply* out) {
  out->set_finished(status.finished);
  out->set_percent_done(status.percentDone);
  out->set_task_result(status.result);
  out->set_rows_total(status.rowsTotal);
  out->set_rows_done(status.rowsDone);
}

// Members are carried over by name; one added to TaskStatus keeps its default here until both
// directions and the message include it.
TaskStatus FromWire(const zelvan::wire::TaskStatusReply& reply) {
  TaskStatus status;
  status.finished = reply.finished();
  status.percentDone = reply.percent_done();
  status.result = reply.task_result();
  status.rowsTotal = reply.rows_total();
  status.rowsDone = reply.rows_done();
  return status;
}

namespace {
struct FaultPair {
  FaultPoint engine;
  zelvan::wire::FaultPoint wire;
};
// A new fault point needs its row here: without one, ToWire falls through to its last return and
// FaultPointFromWire refuses the number.
constexpr FaultPair kFaultPoints[] = {
    {FaultPoint::CreateTable, zelvan::wire::FAULT_CREATE_TABLE},
    {FaultPoint::Restructure, zelvan::wire::FAULT_RESTRUCTURE},
    {FaultPoint::TaskStatus, zelvan::wire::FAULT_TASK_STATUS},
    {FaultPoint::RestructureMidCopy, zelvan::wire::FAULT_RESTRUCTURE_MID_COPY},
    {FaultPoint::BackupHold, zelvan::wire::FAULT_BACKUP_HOLD},
};
}  // namespace

zelvan::wire::FaultPoint ToWire(FaultPoint point) {
  for (const FaultPair& p : kFaultPoints)
    if (p.engine == point) return p.wire;
  return zelvan::wire::FAULT_CREATE_TABLE;  // unreachable: every point is listed
}

// Takes a plain int so that a number outside the enum can be compared and refused rather than cast
// to a FaultPoint first.
std::optional<FaultPoint> FaultPointFromWire(int point) {
  for (const FaultPair& p : kFaultPoints)
    if (static_cast<int>(p.wire) == point) return p.engine;
  return std::nullopt;
}

std::vector<std::string> StringsFromWire(
    const google::protobuf::RepeatedPtrField<std::string>& items) {
  return {items.begin(), items.end()};
}

void StringsToWire(const std::vector<std::string>& items,
                   google::protobuf::RepeatedPtrField<std::string>* out) {
  // Reserve makes room for further items, and Add puts them after those already there.
  out->Reserve(static_cast<int>(items.size()));
  for (const std::string& s : items) *out->Add() = s;
}

void ToWire(const PressHolder& holder, zelvan::wire::PressHolder* out) {
  out->set_host(holder.host);
  out->set_pid(holder.pid);
  out->set_since(holder.since);
  out->set_ending(holder.ending);
}

PressHolder FromWire(const zelvan::wire::PressHolder& holder) {
  // Filled by position: the order must follow PressHolder's declaration, here host, pid, since,
  // ending.
  return {holder.host(), holder.pid(), holder.since(), holder.ending()};
}

void ToWire(const HistoryEntry& entry, zelvan::wire::HistoryEntry* out) {
  out->set_source(entry.source);
  out->set_target(entry.target);
  out->set_started(entry.started);
  out->set_ended(entry.ended);
  out->set_duration_ms(entry.durationMs);
  out->set_outcome(entry.outcome);
  StringsToWire(entry.log, out->mutable_log());
  out->set_version(entry.version);
  out->set_host(entry.host);
  out->set_user(entry.user);
}

HistoryEntry FromWire(const zelvan::wire::HistoryEntry& entry) {
  // Also by position. Neighbouring texts such as started and ended would still compile if swapped,
  // so a change in the order of HistoryEntry's members has to be repeated here.
  return {entry.source(),  entry.target(),  entry.started(),
          entry.ended(),   entry.duration_ms(), entry.outcome(),
          StringsFromWire(entry.log()), entry.version(), entry.host(),
          entry.user()};
}

}  // namespace ff::wire
