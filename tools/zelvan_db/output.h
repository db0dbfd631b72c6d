// How zelvan-db writes values: JSON (through nlohmann-json), plain text with
// one row a line and tab-separated columns, and CSV.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "ff/engine/value.h"

namespace zelvan::db {

// Keys keep the order they are set in.
using Json = nlohmann::ordered_json;

// null, true/false, a number or a string; a Double that is not finite is null.
Json JsonValue(const ff::Value& value);

// `json` in one line, without a line end. Bytes that are not UTF-8 are
// written as U+FFFD.
void WriteJson(std::ostream& out, const Json& json);

// A value as plain text: empty for null, "true"/"false", numbers as read.
std::string TextValue(const ff::Value& value);

// `text` for a tab-separated line: tab, line feed, carriage return and
// backslash as \t, \n, \r and \\.
std::string Escaped(std::string_view text);

// `text` as one CSV field: quoted when it holds a comma, a quote, CR or LF,
// with quotes doubled.
std::string CsvField(std::string_view text);

}  // namespace zelvan::db
