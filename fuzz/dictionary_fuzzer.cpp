// DataDictionary::Decode on any bytes: it either refuses them with
// kErrBadDictionary or gives a dictionary whose stream is the input itself
// (the stream form has one encoding per dictionary) and decodes back to it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ff::DataDictionary dict;
  try {
    dict = ff::DataDictionary::Decode(bytes);
  } catch (const ff::Error& e) {
    FUZZ_CHECK(e.code() == ff::kErrBadDictionary);
    return 0;
  }
  FUZZ_CHECK(dict.IndexCount() >= 1 && dict.Index(0).sequential);
  for (int i = 1; i < dict.IndexCount(); ++i) {
    const ff::IndexDescriptor& index = dict.Index(i);
    FUZZ_CHECK(!index.sequential && !index.keyFields.empty());
    FUZZ_CHECK(index.comparers.size() == index.keyFields.size());
    for (int key : index.keyFields) FUZZ_CHECK(key >= 0 && key < dict.FieldCount());
  }
  const std::string stream = dict.Encode();
  FUZZ_CHECK(stream == bytes);
  const ff::DataDictionary again = ff::DataDictionary::Decode(stream);
  FUZZ_CHECK(again.SameLayout(dict) && again.blockSize() == dict.blockSize());
  return 0;
}
