#include "ff/server/request_checks.h"

namespace ff::server {

bool NameOk(const std::string& name) { return name.size() <= wire::kMaxNameLength; }

bool FieldMapOk(const google::protobuf::RepeatedPtrField<std::string>& lines) {
  if (lines.size() > wire::kMaxFieldsPerRequest) return false;
  for (const std::string& line : lines)
    if (line.size() > 2 * wire::kMaxNameLength + 1) return false;
  return true;
}

bool FieldValuesOk(const google::protobuf::RepeatedPtrField<zelvan::wire::FieldValue>& values) {
  if (values.size() > wire::kMaxFieldsPerRequest) return false;
  for (const auto& value : values)
    if (!NameOk(value.field())) return false;
  return true;
}

bool InsertRowsOk(const zelvan::wire::InsertRowsRequest& request) {
  if (request.fields_size() > wire::kMaxFieldsPerRequest ||
      request.rows_size() > wire::kMaxRowsPerRequest)
    return false;
  for (const std::string& field : request.fields())
    if (!NameOk(field)) return false;
  for (const auto& row : request.rows())
    if (row.values_size() != request.fields_size()) return false;
  return true;
}

}  // namespace ff::server
