// Dictionary streams of the fuzzers' sample tables, written byte by byte in
// the stream form (see ff/dictionary/dictionary_stream.cpp), so the seeds
// and the request harness need nothing but Decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ff::fuzz {

class StreamBuilder {
 public:
  explicit StreamBuilder(int blockSize) {
    out_ = "FFDD";
    U8(1);
    U32(static_cast<std::uint32_t>(blockSize));
  }
  struct Field {
    std::string name;
    int type, units, decimals;
    bool required;
  };
  struct Index {
    std::string name;
    std::vector<int> keys;
    std::uint8_t flags;  // 1 duplicates, 2 ascending, 4 case-insensitive
  };
  std::string Build(const std::vector<Field>& fields, const std::vector<Index>& indexes) {
    U32(static_cast<std::uint32_t>(fields.size()));
    for (const Field& f : fields) {
      Str(f.name);
      Str("");
      U32(f.type);
      U32(f.units);
      U32(f.decimals);
      U8(f.required);
    }
    U32(static_cast<std::uint32_t>(indexes.size() + 1));
    Str("Sequential Access Index");
    Str("");
    U32(0);
    U32(0);
    U8(1 | 2 | 8);
    for (const Index& index : indexes) {
      Str(index.name);
      Str("");
      U32(0);
      U32(static_cast<std::uint32_t>(index.keys.size()));
      for (int key : index.keys) U32(key);
      for (std::size_t i = 0; i < index.keys.size(); ++i) Str("");
      U8(index.flags);
    }
    return out_;
  }

 private:
  void U8(std::uint8_t v) { out_ += static_cast<char>(v); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Str(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
  }
  std::string out_;
};

// Type codes: Boolean 0, Int16 7, Int32 8, AutoInc 9, Double 11, Date 15,
// DateTime 17, Memo 19, String 46.
inline std::string SampleItemsStream() {
  return StreamBuilder(4096).Build(
      {{"Name", 46, 20, 0, true}, {"Count", 8, 0, 0, false}, {"Small", 7, 0, 0, false},
       {"Price", 11, 0, 2, false}, {"Day", 15, 0, 0, false}, {"Stamp", 17, 0, 0, false},
       {"Flag", 0, 0, 0, false}, {"Notes", 19, 0, 0, false}, {"Id", 9, 0, 0, false}},
      {{"ByName", {0}, 1 | 2 | 4}, {"ById", {8}, 2}, {"ByDayName", {4, 0}, 1 | 2}});
}

// The sample table restructured: a field dropped, one renamed, one added.
inline std::string RestructuredItemsStream() {
  return StreamBuilder(4096).Build(
      {{"Title", 46, 30, 0, true}, {"Count", 8, 0, 0, false}, {"Price", 11, 0, 2, false},
       {"Day", 15, 0, 0, false}, {"Extra", 46, 5, 0, false}, {"Id", 9, 0, 0, false}},
      {{"ByTitle", {0}, 1 | 2 | 4}});
}

}  // namespace ff::fuzz
