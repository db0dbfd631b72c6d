// A session of one storage, as the engine's router drives it: the router
// decides once which storage an alias names and hands it the alias's value.
#pragma once

#include <string>

#include "ff/engine/service.h"

namespace ff {

class StorageSession : public Service {
 public:
  // Opens the database `location` names (the value of `alias`, or nullptr
  // when the alias names none now): a private copy of this session's by
  // its alias comes first, and a database the session still works on by
  // `alias` before a location.
  virtual Status Open(const std::string& alias, const std::string* location, DatabaseId* id) = 0;
  Status OpenDatabase(const std::string& alias, DatabaseId* id) final {
    return Open(alias, nullptr, id);
  }
};

}  // namespace ff
