// Conversions between the wire messages and the engine's values.
#pragma once

#include <optional>
#include <vector>

#include "ff/engine/fault_injection.h"
#include "ff/engine/service.h"
#include "ff/engine/value.h"
#include "ff/proto/zelvan.pb.h"

namespace ff::wire {

void ToWire(const Value& value, zelvan::wire::Value* out);
Value FromWire(const zelvan::wire::Value& value);
// The same, taking the text out of `value` instead of copying it.
Value FromWire(zelvan::wire::Value&& value);

void ToWire(const Row& row, zelvan::wire::Row* out);
Row FromWire(const zelvan::wire::Row& row);

void ToWire(const std::vector<FieldValue>& values,
            google::protobuf::RepeatedPtrField<zelvan::wire::FieldValue>* out);
std::vector<FieldValue> FromWire(
    const google::protobuf::RepeatedPtrField<zelvan::wire::FieldValue>& values);

void ToWire(const TaskStatus& status, zelvan::wire::TaskStatusReply* out);
void ToWire(const PressHolder& holder, zelvan::wire::PressHolder* out);
PressHolder FromWire(const zelvan::wire::PressHolder& holder);
void ToWire(const HistoryEntry& entry, zelvan::wire::HistoryEntry* out);
HistoryEntry FromWire(const zelvan::wire::HistoryEntry& entry);
TaskStatus FromWire(const zelvan::wire::TaskStatusReply& reply);

zelvan::wire::FaultPoint ToWire(FaultPoint point);
// Nothing for a number that names no fault point.
std::optional<FaultPoint> FaultPointFromWire(int point);

std::vector<std::string> StringsFromWire(
    const google::protobuf::RepeatedPtrField<std::string>& items);
void StringsToWire(const std::vector<std::string>& items,
                   google::protobuf::RepeatedPtrField<std::string>* out);

}  // namespace ff::wire
