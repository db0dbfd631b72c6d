// Checks a JSON value against a JSON Schema that uses only the keywords
// the project's schemas use: type, enum, properties, required,
// additionalProperties (true or false), items, minimum, and the notes
// $schema, title and description. Any other keyword is itself reported, so
// a schema never carries a rule that goes unchecked.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvan::testing {

// One line per violation, each naming its place ("/interrupted/signal");
// empty when `value` matches.
std::vector<std::string> SchemaViolations(const nlohmann::json& schema,
                                          const nlohmann::json& value);

// The schema of `zelvan-updater --cli --json`: docs/cli-json.schema.json.
nlohmann::json CliJsonSchema();

}  // namespace zelvan::testing
