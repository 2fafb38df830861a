// Copies a file the way the backup does, with a chunk size given in MiB (0: the whole file as
// one chunk, i.e. no write-back during the copy), and flushes it: for choosing the chunk size.
//   copy_chunks MIB SOURCE DESTINATION
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PosixCopy.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MIB SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  const std::uint64_t mib = std::strtoull(argv[1], nullptr, 10);
  const int from = ::open(argv[2], O_RDONLY | O_CLOEXEC);
  const int to = ::open(argv[3], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (from < 0 || to < 0) {
    std::perror("open");
    return 1;
  }
  const int err = CopyContents(from, to, mib == 0 ? UINT64_MAX / 2 : mib << 20);
  if (err != 0 || ::fdatasync(to) != 0 || ::close(to) != 0) {
    std::fprintf(stderr, "copy: %s\n", std::strerror(err != 0 ? err : errno));
    return 1;
  }
  return 0;
}
