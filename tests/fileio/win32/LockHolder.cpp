// A second instance of Dornvex for the lock tests: takes the patch lock of the game in its
// current folder, says "held" on its output, and keeps the lock until its input ends or it is
// killed.
#include <chrono>
#include <cstdio>

#include "FileRoutines.h"

int main() {
  const TPatchTarget game =
      PlatformFileRoutines().OpenForPatching("kvz.exe", std::chrono::seconds(10));
  if (!game.File) return 1;
  std::puts("held");
  std::fflush(stdout);
  char input;
  while (std::fread(&input, 1, 1, stdin) == 1) {
  }
  return 0;
}
