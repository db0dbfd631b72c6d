// The test objects of this executable; each test file registers its own.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace zelvan::test {

bool RegisterTest(std::function<std::unique_ptr<QObject>()> factory);

}  // namespace zelvan::test

#define ZELVAN_REGISTER_TEST(Class)                      \
  [[maybe_unused]] static const bool kRegistered##Class = \
      zelvan::test::RegisterTest([] { return std::make_unique<Class>(); })
