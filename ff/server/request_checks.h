// Shape checks of network requests, made before the engine sees them: name
// lengths and the number of items one request may carry. The engine checks
// the contents (dictionary streams, values against their field types).
#pragma once

#include <string>

#include "ff/proto/protocol.h"
#include "ff/proto/zelvan.pb.h"

namespace ff::server {

bool NameOk(const std::string& name);
// Lines "NEW=OLD" of a restructure field map.
bool FieldMapOk(const google::protobuf::RepeatedPtrField<std::string>& lines);
bool FieldValuesOk(const google::protobuf::RepeatedPtrField<zelvan::wire::FieldValue>& values);
// Field names and the count of rows and of values within limits.
bool InsertRowsOk(const zelvan::wire::InsertRowsRequest& request);
// The values of `row`, an encoded ValueList, when it holds exactly
// `fields` of them; the values are counted before any is decoded.
bool DecodeRow(const std::string& row, int fields, zelvan::wire::ValueList* values);

}  // namespace ff::server
