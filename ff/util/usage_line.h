// The one line a program prints for a command line it cannot parse: the
// option and the value at fault, then where the help is. Shared by the
// programs that parse with CLI11.
#pragma once

#include <CLI/CLI.hpp>
#include <regex>
#include <string>

namespace ff {

// CLI11's wording of `error`, made plain where it is about a value:
// "--timeout: abc is not a whole number from 1 to 86400".
inline std::string UsageCause(const CLI::Error& error) {
  const std::string what = error.what();
  std::smatch m;
  static const std::regex range(R"(^(-[\w-]+): Value (.*) not in range (\S+) to (\S+)$)");
  if (std::regex_match(what, m, range)) {
    static const std::regex whole(R"(^[+-]?\d+$)");
    return m.str(1) + ": " + m.str(2) +
           (std::regex_match(m.str(2), whole) ? " is not from " : " is not a whole number from ") +
           m.str(3) + " to " + m.str(4);
  }
  // A set of names (IsMember) or of names mapped to values (CheckedTransformer).
  static const std::regex member(R"(^(-[\w-]+): (.*) not in \{(.*)\}$)");
  static const std::regex mapped(
      R"(^(-[\w-]+): Check (.*) value in \{(.*?)\}( OR \{.*\})? FAILED$)");
  if (std::regex_match(what, m, member) || std::regex_match(what, m, mapped)) {
    std::string names;
    const std::string set = m.str(3);
    for (std::size_t at = 0; at <= set.size();) {
      const std::size_t comma = std::min(set.find(',', at), set.size());
      const std::string item = set.substr(at, comma - at);
      names += (names.empty() ? "" : ", ") + item.substr(0, item.find("->"));
      at = comma + 1;
    }
    return m.str(1) + ": " + m.str(2) + " is not one of " + names;
  }
  static const std::regex missing(R"(^(-[\w-]+): \d+ required .* missing$)");
  if (std::regex_match(what, m, missing)) return m.str(1) + ": the value is missing";
  static const std::regex extra(R"(^The following arguments? (?:was|were) not expected: (.*)$)");
  if (std::regex_match(what, m, extra)) return "unknown option or argument: " + m.str(1);
  return what;
}

// "zelvan-server: --log-level: loud is not one of debug, error, info, warn;
// try zelvan-server --help" and a newline.
inline std::string UsageLine(const std::string& program, const std::string& cause) {
  return program + ": " + cause + "; try " + program + " --help\n";
}

inline std::string UsageLine(const std::string& program, const CLI::Error& error) {
  return UsageLine(program, UsageCause(error));
}

}  // namespace ff
