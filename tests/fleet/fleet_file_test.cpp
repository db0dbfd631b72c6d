// The fleet file: what a press would trip over is refused before any
// store is touched; what only looks odd is warned about.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "fleet/fleet_file.h"

namespace zelvan::fleet {
namespace {

// A store section that reads without refusal or warning. It ends inside [s1], so a key appended to
// it belongs to that store, while a [Fleet] section has to be put in front of it.
constexpr const char* kStore = "[s1]\nServer=ACC@127.0.0.1:5301\n";

// One fleet file and what reading it must give. Both patterns are searched for within the message,
// so they may cover just a part of it. A null `warning` demands that there be no warnings at all,
// also when the file is refused.
struct Case {
  const char* what;
  std::string text;
  const char* refusal;  // regular expression; null: read
  const char* warning;  // regular expression for one warning; null: none
};

// Brackets, parentheses and question marks of the messages are escaped because the texts are
// regular expressions. In the case of one database named twice, aliases a and A at the same server
// count as the same database, so letter case does not tell two stores apart.
const Case kCases[] = {
    {"a misspelt store key", std::string(kStore) + "Wav=2\n", nullptr,
     "unknown key Wav in \\[s1\\] \\(did you mean Wave\\?\\)"},
    {"a misspelt fleet key", std::string("[Fleet]\nConcurency=2\n") + kStore, nullptr,
     "unknown key Concurency in \\[Fleet\\] \\(did you mean Concurrency\\?\\)"},
    {"a key given twice", std::string(kStore) + "Alias=a\nAlias=b\n", nullptr,
     "key Alias in \\[s1\\] given again \\(the first is in effect\\)"},
    {"no presses at once", std::string("[Fleet]\nConcurrency=0\n") + kStore,
     "Concurrency=0 is not a whole number of at least 1", nullptr},
    {"a budget that is no number", std::string("[Fleet]\nFailureBudget=two\n") + kStore,
     "FailureBudget=two is not a whole number", nullptr},
    {"a store without a server", "[s1]\nAlias=0001\n",
     "\\[s1\\] has neither Server=NAME@HOST\\[:PORT\\] nor Config=FOLDER", nullptr},
    {"a server without a host", "[s1]\nServer=ACC\n", "Server=ACC is not of the form", nullptr},
    {"single-user with a host", "[s1]\nServer=ACC@10.0.0.1\nConfig=local\n",
     "names a host in Server=ACC@10.0.0.1, but Config= makes it single-user", nullptr},
    {"a store code of three digits", std::string(kStore) + "Store=001\n",
     "Store=001 is not a store code of four digits", nullptr},
    {"one database named twice",
     std::string(kStore) + "Alias=a\n[s2]\nServer=ACC@127.0.0.1:5301\nAlias=A\n",
     "\\[s2\\] names the database of an earlier store \\(alias A at ACC@127.0.0.1:5301\\)", nullptr},
    {"an unknown canary", std::string("[Fleet]\nCanary=s1, s9\n") + kStore,
     "Canary names s9, which is no store of the file", nullptr},
    {"no store at all", "[Fleet]\nConcurrency=2\n", "names no store", nullptr},
};

TEST(FleetFile, RefusesWhatAPressWouldTripOverAndWarnsOfTheRest) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::string dir = ::testing::TempDir() + "fleet_file_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/fleet.ini";
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // ReadFleet opens it. Opening also truncates, which clears the previous case's text.
    std::ofstream(path) << c.text;
    Fleet fleet;
    std::vector<std::string> warnings;
    const ff::Status read = ReadFleet(path, &fleet, &warnings);
    if (c.refusal) {
      EXPECT_FALSE(read.ok());
      EXPECT_TRUE(std::regex_search(read.message(), std::regex(c.refusal))) << read.message();
    } else {
      EXPECT_TRUE(read.ok()) << read.message();
    }
    if (c.warning) {
      // Stops the test here unless there is exactly one warning, since the next line indexes the
      // list.
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(std::regex_search(warnings[0], std::regex(c.warning))) << warnings[0];
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{});
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(FleetFile, ReadsDefaultsStoresAndPathsRelativeToTheFile) {
  const std::string dir = ::testing::TempDir() + "fleet_paths_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  // The blanks around "home" must be trimmed, and the canaries keep the order of their own list
  // (home, s1), not that of the sections (s1, home).
  std::ofstream(dir + "/fleet.ini")
      << "[Fleet]\nConcurrency=3\nPerServer=1\nFailureBudget=2\nCanary= home ,s1\nLogFolder=logs\n"
         "[s1]\nServer=ACC@127.0.0.1:5301\nAlias=a\nStore=0002\nWave=3\n"
         "[home]\nConfig=local\n";
  Fleet fleet;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadFleet(dir + "/fleet.ini", &fleet, &warnings).ok());
  EXPECT_EQ(fleet.concurrency, 3);
  EXPECT_EQ(fleet.perServer, 1);
  EXPECT_EQ(fleet.failureBudget, 2);
  EXPECT_EQ(fleet.canary, (std::vector<std::string>{"home", "s1"}));
  // Expected paths are built absolute and normalized, as the reader must return them:
  // LogFolder=logs becomes `base`/logs.
  const std::string base = std::filesystem::absolute(dir).lexically_normal().string();
  EXPECT_EQ(fleet.logFolder, base + "/logs");
  // The references below index both stores, so a wrong count must end the test first.
  ASSERT_EQ(fleet.stores.size(), 2u);
  const FleetStore& s1 = fleet.stores[0];
  EXPECT_EQ(s1.alias, "a");
  EXPECT_EQ(s1.store, "0002");
  EXPECT_EQ(s1.wave, 3);
  EXPECT_EQ(s1.serverKey(), "127.0.0.1:5301");
  const FleetStore& home = fleet.stores[1];
  // [home] sets Config alone, which makes it single-user; its server has an empty host after the
  // @, and alias 0001 and wave 1 are the defaults.
  EXPECT_TRUE(home.singleUser());
  EXPECT_EQ(home.server, "ACC@");
  EXPECT_EQ(home.config, base + "/local");
  EXPECT_EQ(home.alias, "0001");
  EXPECT_EQ(home.wave, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zelvan::fleet
