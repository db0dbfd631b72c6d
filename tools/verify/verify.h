// Checks a database against the layout the chain leaves at its last release.
// The reference is built, not written down: a fresh 4.00 sample for the same
// store, carried through the whole chain in a temporary folder. Whatever the
// chain created or added there must be in the checked database too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ff/engine/service.h"

namespace zelvan::verify {

// One way the checked database differs from the reference. `field` or
// `index` names what differs inside the table (both empty for the table as
// a whole); `expected` is empty when the database has something the
// reference lacks, `found` when it lacks something the reference has.
struct Difference {
  std::string table = {};
  std::string field = {};
  std::string index = {};
  std::optional<std::string> expected = {}, found = {};
  std::string line = {};  // the whole difference as one line of text
};

struct Report {
  std::string release = {};  // VLA_VER of the checked database
  std::vector<Difference> differences = {};
};

// The differences' lines, in order.
std::vector<std::string> DifferenceLines(const Report& report);

// Opens the database file (never changing it) and checks it for `store`:
// VLA_VER reads the chain's last release; every table the chain creates is
// there with exactly the reference's fields (in order) and own indexes;
// every field the chain adds to an existing table is there (by name) with
// the reference's type and size, and every index it adds or redefines is
// there (by name) as defined. Throws ff::Error when the file cannot be
// opened or read, std::invalid_argument for a store code the sample refuses,
// std::runtime_error when the reference cannot be built.
Report VerifyDatabase(const std::string& path, const std::string& store = "0001");
// The same for a database open in `service` (a file, or an alias a server
// serves).
Report VerifyDatabase(ff::Service& service, ff::DatabaseId db, const std::string& store = "0001");

// The store whose per-store tables are among `tables`; "0001" when there
// are none or several stores.
std::string StoreOfTables(const std::vector<std::string>& tables);

}  // namespace zelvan::verify
