// Stream form of a data dictionary. Little-endian throughout:
//   "FFDD" version:u8 blockSize:i32
//   fieldCount:u32 { name:str description:str type:i32 units:i32 decimals:i32 required:u8 }
//   indexCount:u32 { name:str description:str fileNumber:i32 keyCount:u32 key:i32...
//                    comparer:str... (one per key) flags:u8 }
// str = length:u32 followed by that many bytes. Index 0 is the sequential index.
#include <cstring>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"

namespace ff {
namespace {

// The array has no terminating null, so sizeof gives the four bytes that are written and compared.
constexpr char kMagic[4] = {'F', 'F', 'D', 'D'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint32_t kMaxFields = 1000;  // SQLite allows 2000 columns
constexpr std::uint32_t kMaxIndexes = 256;
// Count() applies these limits before a loop starts or the key vector is allocated, so a forged
// key count can claim at most 64 entries.
constexpr std::uint32_t kMaxKeys = 64;

// Bit values of the flags byte. The first is the reverse of `unique`: a unique, ascending,
// case-insensitive index gives 2 + 4 = 6, and the sequential index as the constructor makes it
// gives 1 + 2 + 8 = 11.
enum IndexFlag : std::uint8_t {
  kAllowDuplicates = 1,
  kAscending = 2,
  kCaseInsensitive = 4,
  kSequential = 8,
};

class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(std::uint32_t v) {
    // The lowest byte goes first: 4096 (0x1000) becomes 00 10 00 00.
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // A negative number keeps its bit pattern, so -1 is written as FF FF FF FF and I32 of the Reader
  // gets -1 back.
  void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
  void Str(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
  }
  void Raw(const char* p, std::size_t n) { out_.append(p, n); }
  // Moves the buffer out, so this is the last call on a Writer.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

[[noreturn]] void Corrupt(const std::string& why) {
  throw Error(kErrBadDictionary, "corrupt dictionary stream: " + why);
}

// A cursor over the input. Each read goes through Need() before it touches a byte, which keeps
// pos_ from ever passing the end.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v = 0;
    // The inner cast to an unsigned byte matters where char is signed: 0xF0 would otherwise extend
    // its sign into the higher bytes.
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in_[pos_++])) << (8 * i);
    return v;
  }
  int I32() { return static_cast<int>(U32()); }
  std::uint32_t Count(std::uint32_t max, const char* what) {
    const std::uint32_t n = U32();
    if (n > max) Corrupt(std::string(what) + " count " + std::to_string(n) + " too large");
    return n;
  }
  std::string Str() {
    const std::uint32_t n = U32();
    // The length comes from the stream, so it is checked before the copy: a huge length over a few
    // bytes fails here without allocating.
    Need(n);
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // The result points into the input and is valid only as long as those bytes are.
  std::string_view Raw(std::size_t n) {
    Need(n);
    const auto s = in_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  bool AtEnd() const { return pos_ == in_.size(); }

 private:
  void Need(std::size_t n) const {
    // Compares with what is left instead of adding n to pos_, a sum that could wrap around. The
    // subtraction cannot, since pos_ is at most the size.
    if (n > in_.size() - pos_) Corrupt("unexpected end");
  }
  std::string_view in_;
  std::size_t pos_ = 0;
};

std::uint8_t FlagsOf(const IndexDescriptor& index) {
  return (index.unique ? 0 : kAllowDuplicates) | (index.ascending ? kAscending : 0) |
         (index.caseInsensitive ? kCaseInsensitive : 0) | (index.sequential ? kSequential : 0);
}

}  // namespace

std::string DataDictionary::Encode() const {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.U8(kVersion);
  w.I32(blockSize_);
  w.U32(static_cast<std::uint32_t>(fields_.size()));
  for (const FieldDescriptor& f : fields_) {
    w.Str(f.name);
    w.Str(f.description);
    w.I32(static_cast<int>(f.type));
    w.I32(f.units);
    w.I32(f.decimals);
    w.U8(f.required ? 1 : 0);
  }
  w.U32(static_cast<std::uint32_t>(indexes_.size()));
  for (const IndexDescriptor& index : indexes_) {
    w.Str(index.name);
    w.Str(index.description);
    w.I32(index.fileNumber);
    w.U32(static_cast<std::uint32_t>(index.keyFields.size()));
    for (int key : index.keyFields) w.I32(key);
    // No count precedes the comparers; the reader takes one per key. AddIndex keeps the two lists
    // equally long, and the sequential index has neither.
    for (const std::string& comparer : index.comparers) w.Str(comparer);
    w.U8(FlagsOf(index));
  }
  return w.Take();
}

DataDictionary DataDictionary::Decode(std::string_view bytes) {
  Reader r(bytes);
  // Raw() has checked that four bytes exist before memcmp reads them.
  if (std::memcmp(r.Raw(sizeof kMagic).data(), kMagic, sizeof kMagic) != 0)
    Corrupt("not a dictionary stream");
  if (const auto version = r.U8(); version != kVersion)
    Corrupt("unsupported version " + std::to_string(version));
  DataDictionary dict(r.I32());

  // Every entry goes through the same checks as a dictionary built by hand.
  const std::uint32_t fieldCount = r.Count(kMaxFields, "field");
  for (std::uint32_t i = 0; i < fieldCount; ++i) {
    // Declarators are initialized from left to right, so the name is read before the description.
    // Here and below, that order must follow the stream's layout.
    std::string name = r.Str(), description = r.Str();
    const int type = r.I32(), units = r.I32(), decimals = r.I32();
    const std::uint8_t required = r.U8();
    // Only 0 and 1 are accepted; 2 is refused rather than read as true.
    if (required > 1) Corrupt("bad required flag");
    dict.AddField({.name = std::move(name),
                   .type = static_cast<FieldType>(type),
                   .units = units,
                   .required = required == 1,
                   .description = std::move(description),
                   .decimals = decimals});
  }
  const std::uint32_t indexCount = r.Count(kMaxIndexes, "index");
  if (indexCount == 0) Corrupt("the sequential index is missing");
  for (std::uint32_t i = 0; i < indexCount; ++i) {
    std::string name = r.Str(), description = r.Str();
    const int fileNumber = r.I32();
    std::vector<int> keys(r.Count(kMaxKeys, "key field"));
    for (int& key : keys) key = r.I32();
    std::vector<std::string> comparers(keys.size());
    for (std::string& comparer : comparers) comparer = r.Str();
    const std::uint8_t flags = r.U8();
    // The four known bits add up to 15, so a byte with any higher bit set is refused.
    if (flags & ~(kAllowDuplicates | kAscending | kCaseInsensitive | kSequential))
      Corrupt("bad index flags");
    const bool sequential = (flags & kSequential) != 0;
    const bool unique = (flags & kAllowDuplicates) == 0;
    const bool ascending = (flags & kAscending) != 0;
    const bool caseInsensitive = (flags & kCaseInsensitive) != 0;
    // Fails both when entry 0 lacks the flag and when a later entry has it.
    if (sequential != (i == 0)) Corrupt("the sequential index must be the first, and only it");
    if (sequential) {
      if (!keys.empty()) Corrupt("the sequential index has key fields");
      // The constructor has already made this entry and AddIndex refuses sequential ones, so the
      // decoded values overwrite it in place.
      IndexDescriptor& seq = dict.indexes_[0];
      seq.name = std::move(name);
      seq.description = std::move(description);
      seq.fileNumber = fileNumber;
      seq.unique = unique;
      seq.ascending = ascending;
      seq.caseInsensitive = caseInsensitive;
      continue;
    }
    dict.AddIndex({.name = std::move(name),
                   .description = std::move(description),
                   .keyFields = std::move(keys),
                   .unique = unique,
                   .ascending = ascending,
                   .caseInsensitive = caseInsensitive,
                   .comparers = std::move(comparers),
                   .fileNumber = fileNumber});
  }
  // Bytes left over mean the counts and the content disagree, so the whole stream is refused.
  if (!r.AtEnd()) Corrupt("trailing bytes");
  return dict;
}

}  // namespace ff
