// The Patch command run once on the current folder, for the benchmarks that time it and the
// tests that work it from outside (kill it at a chosen step, hold it up, run two at once).
// Prints the outcome's message, or the error's text on standard error with exit status 1.
#include <cstdio>

#include "PatchCommand.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RESOLUTION\n", argv[0]);
    return 2;
  }
  try {
    std::puts(PatchCaption(argv[1], PlatformFileRoutines()).Message.c_str());
  } catch (const EFileSystemError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
