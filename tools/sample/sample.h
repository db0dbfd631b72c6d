// Sample Zelvan databases at release 4.00 (and, carried by the chain, at
// any later release).
#pragma once

#include <cstdint>
#include <string>

namespace zelvan::sample {

struct SampleOptions {
  std::string release = "4.00";
  // Rows in each large store table (assortment, loans, invoices, ...).
  std::int64_t rows = 100;
  // The store whose per-store tables are written (besides 0001's fixed ones).
  std::string store = "0001";
};

// Writes a new database file at `path` (which must not exist) holding the
// release-4.00 layout and plausible data. Streams rows in batches. Throws
// ff::Error (or std::runtime_error) on failure.
void CreateSample4_00(const std::string& path, const SampleOptions& options);

}  // namespace zelvan::sample
