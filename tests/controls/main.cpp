/*
 * Runs each registered test object in turn and returns the sum of their failures, so 0 means
 * success.
 */
#include <QApplication>
#include <QTest>
#include <vector>

#include "tests/controls/registry.h"

namespace zelvan::test {
namespace {

std::vector<std::function<std::unique_ptr<QObject>()>>& Factories() {
  // Built at first use, so registrations made during static initialisation find it ready in
  // whatever order the files are initialised.
  static std::vector<std::function<std::unique_ptr<QObject>()>> factories;
  return factories;
}

}  // namespace

bool RegisterTest(std::function<std::unique_ptr<QObject>()> factory) {
  Factories().push_back(std::move(factory));
  return true;
}

}  // namespace zelvan::test

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failures = 0;
  for (const auto& factory : zelvan::test::Factories()) {
    const std::unique_ptr<QObject> test = factory();
    failures += QTest::qExec(test.get(), argc, argv);
  }
  return failures;
}
