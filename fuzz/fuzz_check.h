// Checks of the fuzz targets: a broken property aborts, which libFuzzer
// reports as a crash and keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                     \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,    \
                   #condition);                                                   \
      std::abort();                                                               \
    }                                                                             \
  } while (0)
