// The data dictionary of a table: its fields in order and its indexes.
//
// Index position 0 is always the engine's sequential index (row order); the
// table's own indexes follow from position 1. Every refused change throws
// ff::Error with kErrBadDictionary and leaves the dictionary unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ff/dictionary/field_type.h"

namespace ff {

// A field and an index as every layer defines them: the members most
// definitions set come first, so that a definition reads
//   {"SOR_KAV", FieldType::String, 6, kRequired}
//   {"KOD", "dle kódu", {0}, kUnique}
struct FieldDescriptor {
  std::string name;
  FieldType type = FieldType::String;
  int units = 0;          // String: maximum length in characters; Int16: digits
  bool required = false;
  std::string description{};
  int decimals = 0;
  std::string validityCheck{};  // not supported: AddField refuses anything but empty
  bool operator==(const FieldDescriptor&) const = default;
};

struct IndexDescriptor {
  std::string name;
  std::string description{};           // kept exactly, leading blanks included
  std::vector<int> keyFields{};        // positions in the field list, in key order
  bool unique = false;
  bool ascending = true;
  bool caseInsensitive = true;
  std::vector<std::string> comparers{};  // empty, or one (usually empty) name per key
  int fileNumber = 0;
  bool sequential = false;             // true only for position 0, which the dictionary owns
  bool operator==(const IndexDescriptor&) const = default;
};

// Readable flags for positional definitions.
inline constexpr bool kRequired = true;
inline constexpr bool kUnique = true;
inline constexpr bool kDuplicates = false;
inline constexpr bool kDescending = false;

class DataDictionary {
 public:
  static constexpr const char* kSequentialIndexName = "Sequential Access Index";
  // Block size of a dictionary made without one (the tables of a 4.00
  // database were made with it).
  static constexpr int kDefaultBlockSize = 4096;

  explicit DataDictionary(int blockSize = kDefaultBlockSize);

  int blockSize() const { return blockSize_; }

  // A dictionary of these fields and indexes, added in order as AddField
  // and AddIndex add them.
  static DataDictionary Of(int blockSize, std::span<const FieldDescriptor> fields,
                           std::span<const IndexDescriptor> indexes = {});

  // Appends a field: a known type, a String with a length, no validity check.
  void AddField(const FieldDescriptor& field);

  // Appends an index: at least one key, every key naming a field, comparers
  // empty (standard ones, stored as one empty name per key) or one per key;
  // never sequential.
  void AddIndex(const IndexDescriptor& index);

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
