// Runs the Patch command once on kvz.exe in the current folder, for timing from the outside.
#include <cstdio>

#include "ApplyResolution.h"
#include "ShowMessage.h"

void ShowMessage(const std::string& text) {
  std::puts(text.c_str());
}

int main(int argc, char** argv) {
  try {
    ApplyResolution(argc > 1 ? argv[1] : "1920x1080");
  } catch (const EFileSystemError& e) {
    std::fprintf(stderr, "%s (code %d)\n", e.what(), e.ErrorCode());
    return 1;
  }
  return 0;
}
