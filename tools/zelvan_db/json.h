// The little JSON the operator tool writes: quoted texts and engine values.
#pragma once

#include <ostream>
#include <string_view>

#include "ff/engine/value.h"

namespace zelvan::db {

// `text` as a JSON string, quotes included.
void WriteJsonString(std::ostream& out, std::string_view text);

// null, true/false, a number or a string.
void WriteJsonValue(std::ostream& out, const ff::Value& value);

// A value as plain text: empty for null, "true"/"false", numbers as read.
void WriteTextValue(std::ostream& out, const ff::Value& value);

}  // namespace zelvan::db
