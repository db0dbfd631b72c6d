/*
 * Compares the sizes and counts in requests with the protocol's limits and answers with a plain
 * bool. Most checks look at messages already parsed; DecodeRow takes a row that is still encoded,
 * walks its tags first and parses it only once the count is right.
 */
#include "ff/server/request_checks.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdint>

namespace ff::server {

// The length is in bytes, so a name with multibyte characters reaches the limit with fewer of
// them. An empty name passes.
bool NameOk(const std::string& name) { return name.size() <= wire::kMaxNameLength; }

bool FieldMapOk(const google::protobuf::RepeatedPtrField<std::string>& lines) {
  if (lines.size() > wire::kMaxFieldsPerRequest) return false;
  // A line holds two names and the "=" between them, hence twice the name limit plus one. Only the
  // total length is tested here, not that an "=" is present.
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

// The product is taken in 64 bits because two int counts can overflow: 100000 fields by 100000
// rows would be 10000000000 values. The rows' contents are not looked at here.
bool InsertRowsOk(const zelvan::wire::InsertRowsRequest& request) {
  if (request.fields_size() > wire::kMaxFieldsPerRequest ||
      request.rows_size() > wire::kMaxRowsPerRequest ||
      std::int64_t{request.fields_size()} * request.rows_size() > wire::kMaxValuesPerRequest)
    return false;
  for (const std::string& field : request.fields())
    if (!NameOk(field)) return false;
  return true;
}

bool DecodeRow(const std::string& row, int fields, zelvan::wire::ValueList* values) {
  using google::protobuf::internal::WireFormatLite;
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(row.data()),
                                            static_cast<int>(row.size()));
  int count = 0;
  // With `fields` 2, the third value's tag ends the walk at once, without reading the rest of the
  // row. Fields with other numbers are skipped and do not count.
  while (const std::uint32_t tag = in.ReadTag()) {
    // A value is field 1 as a message; field 1 of another wire type would
    // be counted here but not decoded as a value.
    if (WireFormatLite::GetTagFieldNumber(tag) == 1 &&
        (WireFormatLite::GetTagWireType(tag) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED ||
         ++count > fields))
      return false;
    if (!WireFormatLite::SkipField(&in, tag)) return false;
  }
  // ReadTag returns 0 at the end of the input but also on a bad tag; ConsumedEntireMessage tells
  // the two apart. An empty row passes when `fields` is 0.
  return count == fields && in.ConsumedEntireMessage() && values->ParseFromString(row);
}

}  // namespace ff::server
