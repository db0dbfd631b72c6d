/*
 * Walks a schema and a value in step. One recursive function appends a line for each mismatch to a
 * vector that its caller owns, lengthening the path as it descends, so a single run reports
 * several faults instead of stopping at the first. An empty vector at the end means a match.
 */
#include "tests/headless/json_schema.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace zelvan::testing {
namespace {

using nlohmann::json;

// A float such as 1.0 is a "number" but not an "integer". An unknown type name matches nothing, so
// it surfaces as a type violation.
bool HasType(const json& value, const std::string& type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  return false;
}

void Check(const json& schema, const json& value, const std::string& at,
           std::vector<std::string>* out) {
  static const std::set<std::string> kKnown = {
      "$schema", "title",    "description", "type",  "enum",
      "properties", "required", "additionalProperties", "items", "minimum"};
  for (const auto& [keyword, rule] : schema.items())
    if (!kKnown.contains(keyword)) out->push_back(at + ": unsupported keyword " + keyword);

  if (schema.contains("type")) {
    const json& type = schema["type"];
    // A lone name becomes a one-element list, so "string" and ["string", "null"] take the same
    // path; one match is enough.
    const std::vector<std::string> types =
        type.is_array() ? type.get<std::vector<std::string>>()
                        : std::vector<std::string>{type.get<std::string>()};
    if (std::none_of(types.begin(), types.end(),
                     [&](const std::string& t) { return HasType(value, t); })) {
      out->push_back(at + ": " + value.dump() + " is not of type " + type.dump());
      // The remaining rules would only add follow-on lines about a value of the wrong kind.
      return;
    }
  }
  if (schema.contains("enum")) {
    const json& allowed = schema["enum"];
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
      out->push_back(at + ": " + value.dump() + " is not one of " + allowed.dump());
  }
  // The bound itself passes. The number test comes first because get<double>() throws on a string.
  if (schema.contains("minimum") && value.is_number() &&
      value.get<double>() < schema["minimum"].get<double>())
    out->push_back(at + ": " + value.dump() + " is below " + schema["minimum"].dump());
  if (value.is_object()) {
    for (const json& key : schema.value("required", json::array()))
      if (!value.contains(key.get<std::string>()))
        out->push_back(at + ": " + key.get<std::string>() + " is missing");
    const json properties = schema.value("properties", json::object());
    for (const auto& [key, member] : value.items()) {
      // Recursing from "/interrupted" into "signal" gives "/interrupted/signal". An undeclared key
      // passes unless additionalProperties is false.
      if (properties.contains(key))
        Check(properties[key], member, at + "/" + key, out);
      else if (schema.value("additionalProperties", true) == false)
        out->push_back(at + ": " + key + " is not allowed");
    }
  }
  if (value.is_array() && schema.contains("items"))
    for (std::size_t i = 0; i < value.size(); ++i)
      Check(schema["items"], value[i], at + "/" + std::to_string(i), out);
}

}  // namespace

nlohmann::json CliJsonSchema() {
  // If the file can't be opened, parse throws on the empty input.
  std::ifstream file(std::string(ZELVAN_SOURCE_DIR) + "/docs/cli-json.schema.json");
  return nlohmann::json::parse(file);
}

std::vector<std::string> SchemaViolations(const nlohmann::json& schema,
                                          const nlohmann::json& value) {
  std::vector<std::string> violations;
  Check(schema, value, "", &violations);
  return violations;
}

}  // namespace zelvan::testing
