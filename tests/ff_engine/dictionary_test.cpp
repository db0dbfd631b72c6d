// The data dictionary: refusals, and its stream form.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"

namespace ff {
namespace {

DataDictionary Sample() {
  DataDictionary dict(8192);
  dict.AddField({"PBL_KOD", FieldType::String, 10, kRequired, "kód"});
  dict.AddField({"PBL_DO1", FieldType::DateTime});
  dict.AddField({.name = "PBL_POC", .type = FieldType::Int32, .decimals = 2});
  dict.AddIndex({.name = "KOD", .keyFields = {0}, .unique = true});
  dict.AddIndex({.name = "DO1",
                 .description = " dle data",
                 .keyFields = {1, 2},
                 .ascending = false,
                 .caseInsensitive = false});
  return dict;
}

TEST(DictionaryTest, NewDictionaryHoldsTheSequentialIndexOnly) {
  const DataDictionary dict(4096);
  ASSERT_EQ(dict.IndexCount(), 1);
  EXPECT_TRUE(dict.Index(0).sequential);
  EXPECT_EQ(dict.Index(0).name, DataDictionary::kSequentialIndexName);
  EXPECT_EQ(Sample().Index(2).comparers, (std::vector<std::string>{"", ""}));
}

TEST(DictionaryTest, RefusesBadChangesAndStaysUnchanged) {
  struct Case {
    const char* what;
    std::function<void(DataDictionary&)> change;
  } cases[] = {
      {"field name in other case", [](auto& d) { d.AddField({"pbl_kod", FieldType::Boolean}); }},
      {"empty field name", [](auto& d) { d.AddField({"", FieldType::Boolean}); }},
      {"unknown type code", [](auto& d) { d.AddField({"X", static_cast<FieldType>(12)}); }},
      {"String without length", [](auto& d) { d.AddField({"X", FieldType::String}); }},
      {"validity check", [](auto& d) { d.AddField({.name = "X", .type = FieldType::Boolean, .validityCheck = "X>0"}); }},
      {"index name in other case", [](auto& d) { d.AddIndex({"kod", "", {1}}); }},
      {"sequential index name", [](auto& d) { d.AddIndex({DataDictionary::kSequentialIndexName, "", {1}}); }},
      {"a second sequential index", [](auto& d) { d.AddIndex({.name = "X", .keyFields = {1}, .sequential = true}); }},
      {"key names no field", [](auto& d) { d.AddIndex({"X", "", {3}}); }},
      {"negative key", [](auto& d) { d.AddIndex({"X", "", {-1}}); }},
      {"no keys", [](auto& d) { d.AddIndex({"X", "", {}}); }},
      {"comparers differ from keys", [](auto& d) { d.AddIndex({.name = "X", .keyFields = {1}, .comparers = {"", ""}}); }},
      {"remove sequential", [](auto& d) { d.RemoveIndex(0); }},
      {"remove past the end", [](auto& d) { d.RemoveIndex(3); }},
  };
  for (const Case& c : cases) {
    DataDictionary dict = Sample();
    try {
      c.change(dict);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), kErrBadDictionary) << c.what;
      EXPECT_STRNE(e.what(), "") << c.what;
    }
    EXPECT_TRUE(dict.SameLayout(Sample())) << c.what;
  }
}

TEST(DictionaryTest, RemoveIndexShiftsTheOthers) {
  DataDictionary dict = Sample();
  dict.RemoveIndex(1);
  ASSERT_EQ(dict.IndexCount(), 2);
  EXPECT_EQ(dict.Index(1).name, "DO1");
}

TEST(DictionaryTest, StreamRoundTripKeepsEverything) {
  const DataDictionary dict = Sample();
  const DataDictionary back = DataDictionary::Decode(dict.Encode());
  EXPECT_TRUE(back.SameLayout(dict));
  EXPECT_EQ(back.blockSize(), 8192);
  EXPECT_EQ(back.Field(0).description, "kód");
  EXPECT_EQ(back.Index(2).description, " dle data");
  EXPECT_EQ(back.Encode(), dict.Encode());
}

// Stored dictionaries are read back by every later release: the stream form
// of a dictionary never changes, byte for byte.
TEST(DictionaryTest, StreamFormIsStable) {
  std::string hex;
  for (unsigned char c : Sample().Encode()) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  EXPECT_EQ(hex,
      "464644440100200000030000000700000050424c5f4b4f44040000006bc3b3642e0000000a00000000000000"
      "010700000050424c5f444f3100000000110000000000000000000000000700000050424c5f504f4300000000"
      "08000000000000000200000000030000001700000053657175656e7469616c2041636365737320496e646578"
      "0000000000000000000000000b030000004b4f44000000000000000001000000000000000000000006030000"
      "00444f310900000020646c65206461746100000000020000000100000002000000000000000000000001");
}

TEST(DictionaryTest, CorruptStreamsAreRefused) {
  const std::string good = Sample().Encode();
  auto with = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // magic, version, block size; then the first field: name, description, type...
  const std::size_t fieldCountAt = 9, firstNameAt = 13;
  const std::size_t typeAt = firstNameAt + 4 + std::string("PBL_KOD").size() + 4 +
                             std::string("kód").size();
  const std::size_t secondNameAt = typeAt + 3 * 4 + 1 + 4;
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // part of the error's text
  } cases[] = {
      {"empty", "", "unexpected end"},
      {"wrong magic", with(0, "XXDD"), "not a dictionary"},
      {"wrong version", with(4, "\x7f"), "version"},
      {"cut short", good.substr(0, good.size() - 1), "unexpected end"},
      {"trailing byte", good + '\0', "trailing"},
      {"huge field count", with(fieldCountAt, "\xff\xff\xff\x7f"), "too large"},
      {"huge name length", with(firstNameAt, "\xff\xff\xff\xff"), "unexpected end"},
      {"unknown type", with(typeAt, std::string("\x0c\0\0\0", 4)), "unknown type"},
      {"duplicate field", with(secondNameAt, "pbl_kod"), "duplicate field"},
  };
  for (const Case& c : cases) {
    try {
      DataDictionary::Decode(c.bytes);
      ADD_FAILURE() << c.what << ": decoded";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), kErrBadDictionary) << c.what;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Every truncation and many random byte flips: an error or a dictionary,
// never a crash (the sanitiser builds make this count).
TEST(DictionaryTest, ArbitraryBytesNeverCrashDecode) {
  const std::string good = Sample().Encode();
  std::mt19937 random(7);
  for (std::size_t n = 0; n <= good.size(); ++n) {
    std::string s = good.substr(0, n);
    if (n < good.size()) s += static_cast<char>(random());
    for (int flips = 0; flips < 20; ++flips) {
      std::string t = s;
      if (!t.empty()) t[random() % t.size()] = static_cast<char>(random());
      try {
        DataDictionary::Decode(t);
      } catch (const Error& e) {
        EXPECT_EQ(e.code(), kErrBadDictionary);
      }
    }
  }
}

}  // namespace
}  // namespace ff
