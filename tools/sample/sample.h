// Sample Zelvan databases at release 4.00 (and, carried by the chain, at
// any later release).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvan::sample {

struct SampleOptions {
  std::string release = "4.00";
  // Rows in each large store table (assortment, offer items, rental stock
  // and journal); document headers get a tenth, small tables a hundredth.
  std::int64_t rows = 100;
  // The store whose per-store tables are written (besides 0001's fixed ones).
  std::string store = "0001";
};

// Writes a new database file at `path` (which must not exist) holding the
// release-4.00 layout and plausible data. Streams rows in batches. Throws
// ff::Error (or std::runtime_error) on failure, std::invalid_argument for
// options it cannot build (a release other than 4.00, a store code that is
// not four digits); a file it began is removed again.
void CreateSample4_00(const std::string& path, const SampleOptions& options);

// Throws std::invalid_argument for options CreateSample4_00 refuses.
void CheckSampleOptions(const SampleOptions& options);

// The tables a sample for `store` holds, in the order they are written.
std::vector<std::string> SampleTableNames(const std::string& store);

}  // namespace zelvan::sample
