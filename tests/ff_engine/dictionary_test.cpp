// The data dictionary: refusals, and its stream form.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/result.h"

namespace ff {
namespace {

constexpr int kInt32 = 8, kString = 46, kBoolean = 0;

DataDictionary Sample() {
  DataDictionary dict(8192);
  dict.AddField("PBL_KOD", "kód", kString, 10, 0, true);
  dict.AddField("PBL_DO1", "", 17, 0, 0, false);
  dict.AddField("PBL_POC", "", kInt32, 0, 2, false);
  dict.AddIndex("KOD", "", 0, 1, {0}, {""}, false, true, true);
  dict.AddIndex("DO1", " dle data", 0, 2, {1, 2}, {}, true, false, false);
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
      {"field name in other case", [](auto& d) { d.AddField("pbl_kod", "", kBoolean, 0, 0, false); }},
      {"empty field name", [](auto& d) { d.AddField("", "", kBoolean, 0, 0, false); }},
      {"unknown type code", [](auto& d) { d.AddField("X", "", 12, 0, 0, false); }},
      {"String without length", [](auto& d) { d.AddField("X", "", kString, 0, 0, false); }},
      {"validity check", [](auto& d) { d.AddField("X", "", kBoolean, 0, 0, false, "X>0"); }},
      {"index name in other case", [](auto& d) { d.AddIndex("kod", "", 0, 1, {1}, {}, true, true, false); }},
      {"sequential index name", [](auto& d) { d.AddIndex(DataDictionary::kSequentialIndexName, "", 0, 1, {1}, {}, true, true, false); }},
      {"key names no field", [](auto& d) { d.AddIndex("X", "", 0, 1, {3}, {}, true, true, false); }},
      {"negative key", [](auto& d) { d.AddIndex("X", "", 0, 1, {-1}, {}, true, true, false); }},
      {"count differs from keys", [](auto& d) { d.AddIndex("X", "", 0, 2, {1}, {}, true, true, false); }},
      {"no keys", [](auto& d) { d.AddIndex("X", "", 0, 0, {}, {}, true, true, false); }},
      {"comparers differ from keys", [](auto& d) { d.AddIndex("X", "", 0, 1, {1}, {"", ""}, true, true, false); }},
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
