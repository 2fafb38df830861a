#pragma once
// What a GoogleTest case needs of the machine, said in one place (tests/support/machine.py is the
// same for the Python tests): where it is missing the case is skipped with "needs <what>", except
// under DORNVEX_REQUIRE_MACHINE=1, which CI sets on machines that have everything, where the case
// fails instead so that a broken check cannot hide it. A skip is also appended to the file
// DORNVEX_SKIP_LOG names, when set, which scripts/test.sh lists at the end of its run. (Under
// Wine a Unix path works as it is: the tests run in a folder on Z:, so "/..." lands on Z:\....)

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// What DORNVEX_NEED is told where more than one test needs the same, in the same words
// everywhere: scripts/fresh_root.sh tells the skips Wine must make by them.
inline constexpr const char* SymbolicLinks =
    "symbolic links (Windows: developer mode or the privilege to make them)";

// What no machine can give the platform the tests run on: Wine makes no symbolic links,
// wherever it runs, so a case needing them skips there even under DORNVEX_REQUIRE_MACHINE=1.
// (tests/support/wine.sh starts every Windows test program with WINEPREFIX set; Windows itself
// has no such variable.)
inline bool PlatformNeverHas(std::string_view what) {
  return std::getenv("WINEPREFIX") && what == SymbolicLinks;
}

inline bool MachineMustHave(std::string_view what) {
  const char* strict = std::getenv("DORNVEX_REQUIRE_MACHINE");
  return strict && std::strcmp(strict, "1") == 0 && !PlatformNeverHas(what);
}

inline void LogMachineSkip(const std::string& what) {
  const char* path = std::getenv("DORNVEX_SKIP_LOG");
  if (!path || !*path) return;
  std::string line;
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    line = std::string(test->test_suite_name()) + "." + test->name();
  }
  line += ": needs " + what + "\n";
  if (std::FILE* log = std::fopen(path, "a")) {
    std::fputs(line.c_str(), log);
    std::fclose(log);
  }
}

#define DORNVEX_NEED(present, what)                                             \
  do {                                                                          \
    if (!(present)) {                                                           \
      if (MachineMustHave(what))                                                \
        GTEST_FAIL() << "needs " << (what) << ", which this machine must have"; \
      LogMachineSkip(what);                                                     \
      GTEST_SKIP() << "needs " << (what);                                       \
    }                                                                           \
  } while (false)
