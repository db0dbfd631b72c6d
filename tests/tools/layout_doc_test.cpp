// docs/layout-4.00.md is what the layout prints of itself: a changed table,
// field or index of the 4.00 layout changes the page with it.
//   ZELVAN_WRITE_DOCS=1 ctest -R LayoutDoc   rewrites the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/sample/layout_doc.h"

namespace zelvan::testing {
namespace {

TEST(LayoutDocTest, TheCommittedPageIsWhatTheLayoutPrints) {
  const std::string path = std::string(ZELVAN_SOURCE_DIR) + "/docs/layout-4.00.md";
  std::ostringstream printed;
  sample::WriteLayoutDoc(printed);
  if (const char* write = std::getenv("ZELVAN_WRITE_DOCS"); write && std::string(write) == "1") {
    std::ofstream(path, std::ios::binary) << printed.str();
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::ostringstream committed;
  committed << in.rdbuf();
  EXPECT_EQ(committed.str(), printed.str())
      << path << " differs from the layout; ZELVAN_WRITE_DOCS=1 ctest -R LayoutDoc rewrites it";
}

}  // namespace
}  // namespace zelvan::testing
