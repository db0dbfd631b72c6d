// The data dictionary of a table: its fields in order and its indexes.
//
// Index position 0 is always the engine's sequential index (row order); the
// table's own indexes follow from position 1. Every refused change throws
// ff::Error with kErrBadDictionary and leaves the dictionary unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ff/dictionary/field_type.h"

namespace ff {

struct FieldDescriptor {
  std::string name;
  std::string description;
  FieldType type = FieldType::String;
  int units = 0;      // String: maximum length in characters
  int decimals = 0;
  bool required = false;
  bool operator==(const FieldDescriptor&) const = default;
};

struct IndexDescriptor {
  std::string name;
  std::string description;
  int fileNumber = 0;
  std::vector<int> keyFields;          // positions in the field list
  std::vector<std::string> comparers;  // one (usually empty) name per key
  bool allowDuplicates = true;
  bool ascending = true;
  bool caseInsensitive = false;
  bool sequential = false;             // true only for position 0
  bool operator==(const IndexDescriptor&) const = default;
};

class DataDictionary {
 public:
  static constexpr const char* kSequentialIndexName = "Sequential Access Index";

  explicit DataDictionary(int blockSize = 4096);

  int blockSize() const { return blockSize_; }

  // Appends a field. `validityCheck` is accepted for completeness and must
  // be empty (no check).
  void AddField(std::string_view name, std::string_view description,
                int typeCode, int units, int decimals, bool required,
                std::string_view validityCheck = {});

  // Appends an index. `fieldCount` must equal fieldList.size(); comparers
  // is either empty or one name per key field.
  void AddIndex(std::string_view name, std::string_view description,
                int fileNumber, int fieldCount, const std::vector<int>& fieldList,
                const std::vector<std::string>& comparerList,
                bool allowDuplicates, bool ascending, bool caseInsensitive);

  // Removes the index at `position` (1.. for the table's own indexes; the
  // sequential index at 0 cannot be removed).
  void RemoveIndex(int position);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const FieldDescriptor& Field(int i) const { return fields_.at(i); }
  const std::vector<FieldDescriptor>& Fields() const { return fields_; }
  // Position of the field with exactly this name, or -1.
  int FieldIndex(std::string_view name) const;

  int IndexCount() const { return static_cast<int>(indexes_.size()); }
  const IndexDescriptor& Index(int i) const { return indexes_.at(i); }
  const std::vector<IndexDescriptor>& Indexes() const { return indexes_; }

  // Same fields and indexes (the block size is not compared).
  bool SameLayout(const DataDictionary& other) const;

  // Stream form. Decode throws ff::Error(kErrBadDictionary) for any bytes
  // that are not a valid encoding; it never reads past the input nor
  // allocates more than the input can describe.
  std::string Encode() const;
  static DataDictionary Decode(std::string_view bytes);

 private:
  int blockSize_;
  std::vector<FieldDescriptor> fields_;
  std::vector<IndexDescriptor> indexes_;
};

}  // namespace ff
