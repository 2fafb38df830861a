#pragma once
// What a file operation raised, for tests that expect it to fail.

#include <gtest/gtest.h>

#include "FileRoutines.h"

// The error the operation raised; a test failure (and code 0) when it raised none.
inline EFileSystemError ErrorOf(auto&& operation) {
  try {
    operation();
  } catch (const EFileSystemError& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return EFileSystemError(0);
}

// The code of the error the operation raised, or 0 when it raised none.
inline int CodeOf(auto&& operation) {
  try {
    operation();
  } catch (const EFileSystemError& e) {
    return e.ErrorCode();
  }
  return 0;
}
