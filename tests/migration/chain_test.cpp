// The whole chain: one press carries a 4.00 sample to 4.45, for the default
// store and for another one.
#include <gtest/gtest.h>

#include "tests/migration/normal_log.h"
#include "tests/support/upgrade_env.h"

namespace zelvan::testing {
namespace {

class ChainTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ChainTest, OnePressCarriesA400SampleTo445) {
  UpgradeEnv env{EnvOptions{.store = GetParam()}};
  EXPECT_EQ(env.Press(), RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, NormalPressLog("4.00", "4.00", "4.45"));
  EXPECT_TRUE(env.view.errors.empty());
  EXPECT_EQ(env.Release(), "4.45");
}

INSTANTIATE_TEST_SUITE_P(Stores, ChainTest, ::testing::Values("0001", "0002"),
                         [](const auto& info) { return "store" + info.param; });

}  // namespace
}  // namespace zelvan::testing
