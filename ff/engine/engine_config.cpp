/*
 * Looks an alias up in two passes, so an exact key wins over one that differs only in letter case.
 */
#include "ff/engine/engine_config.h"

#include "ff/util/text.h"

namespace ff {

const std::string* FindAliasValue(const std::map<std::string, std::string>& aliases,
                                  const std::string& alias) {
  if (auto it = aliases.find(alias); it != aliases.end()) return &it->second;
  // With keys "SHOP" and "Shop", asking for "shop" gives "SHOP", the first in map order.
  for (const auto& [name, value] : aliases)
    if (EqualsIgnoringAsciiCase(name, alias)) return &value;
  return nullptr;
}

}  // namespace ff
