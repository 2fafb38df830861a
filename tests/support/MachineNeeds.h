#pragma once
// What a GoogleTest case needs of the machine, said in one place (tests/support/machine.py is the
// same for the Python tests): where it is missing the case is skipped with "needs <what>", except
// under DORNVEX_REQUIRE_MACHINE=1, which CI sets on machines that have everything, where the case
// fails instead so that a broken check cannot hide it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool MachineMustHaveEverything() {
  const char* strict = std::getenv("DORNVEX_REQUIRE_MACHINE");
  return strict && std::strcmp(strict, "1") == 0;
}

#define DORNVEX_NEED(present, what)                                             \
  do {                                                                          \
    if (!(present)) {                                                           \
      if (MachineMustHaveEverything())                                          \
        GTEST_FAIL() << "needs " << (what) << ", which this machine must have"; \
      GTEST_SKIP() << "needs " << (what);                                       \
    }                                                                           \
  } while (false)
