// Sample rows: literal rows of the code tables and generated rows of the
// store tables, deterministic for a given row number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ff/engine/value.h"
#include "tools/sample/layout.h"

namespace zelvan::sample {

// Rows of a generated table for SampleOptions::rows = `rows`.
std::int64_t RowCount(Volume volume, std::int64_t rows);

// A literal row in engine values, one per field of `layout`.
std::vector<ff::Value> LiteralRow(const SampleTable& layout, const FixedRow& row);

// Makes the rows of one generated table.
class RowMaker {
 public:
  // `rows` is SampleOptions::rows; it sizes the assortment and customers
  // that rows refer to.
  RowMaker(const SampleTable& layout, const std::string& tableName, std::int64_t rows);

  // The fields a row gives values for, in order (AutoInc fields are left
  // to the engine).
  const std::vector<std::string>& FieldNames() const { return names_; }
  // Values of row `row` (0-based), in the order of FieldNames().
  std::vector<ff::Value> Make(std::int64_t row) const;

 private:
  ff::Value Value(const SampleField& field, int position, std::int64_t row) const;

  const SampleTable& layout_;
  std::int64_t cards_, customers_;
  bool ownsCards_, ownsCustomers_;
  std::string store_, letter_;  // the table's store code and document letter
  std::vector<std::string> groups_, priceLists_;
  std::vector<int> positions_;
  std::vector<std::string> names_;
};

}  // namespace zelvan::sample
