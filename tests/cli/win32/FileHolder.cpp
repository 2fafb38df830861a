// Another program holding a file open as a running game holds its own executable: others may
// read it but not open it for writing. Opens the file its argument names, says "held" on its
// output, and keeps it open until its input ends or it is killed.
#include <windows.h>

#include <cstdio>

namespace {

struct THeldFile {
  HANDLE Handle;
  ~THeldFile() {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const THeldFile file{CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.Handle == INVALID_HANDLE_VALUE) return 1;
  if (std::puts("held") < 0 || std::fflush(stdout) != 0) return 1;
  char input;
  while (std::fread(&input, 1, 1, stdin) == 1) {
  }
  return 0;
}
