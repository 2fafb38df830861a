#include "PosixCopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Copies byte ranges of one file to the same places in another: in the kernel (which may share
// blocks, and never moves the data through this process) until the pair of files refuses it,
// then through a buffer.
class TRangeCopier {
 public:
  TRangeCopier(int from, int to) : FFrom(from), FTo(to) {}

  // Copies [offset, offset + length), or less if `from` ends sooner. Returns 0 or an errno.
  int Copy(std::uint64_t offset, std::uint64_t length) {
    while (length > 0) {
      ssize_t n;
      if (FKernelCopy) {
        loff_t in = static_cast<loff_t>(offset), out = in;
        n = ::copy_file_range(FFrom, &in, FTo, &out, length, 0);
        if (n < 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
          FKernelCopy = false;  // this pair of files cannot use it; the call copied nothing
          FBuffer.resize(1 << 20);
          continue;
        }
      } else {
        n = ::pread(FFrom, FBuffer.data(), std::min<std::uint64_t>(length, FBuffer.size()),
                    static_cast<off_t>(offset));
        if (n > 0) {
          if (const int err = WriteAll(static_cast<std::size_t>(n), offset); err != 0) return err;
        }
      }
      if (n == 0) return 0;  // someone shortened the file meanwhile
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      offset += static_cast<std::uint64_t>(n);
      length -= static_cast<std::uint64_t>(n);
    }
    return 0;
  }

 private:
  int WriteAll(std::size_t size, std::uint64_t offset) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t w =
          ::pwrite(FTo, FBuffer.data() + done, size - done, static_cast<off_t>(offset + done));
      if (w < 0 && errno != EINTR) return errno;
      if (w > 0) done += static_cast<std::size_t>(w);
    }
    return 0;
  }

  int FFrom;
  int FTo;
  bool FKernelCopy = true;
  std::vector<char> FBuffer;
};

// Hands each copied chunk to the disk at once and then waits for the chunk before it, so the
// disk writes one chunk while the next is copied, the copy never runs more than two chunks
// ahead of the disk, and the final flush finds little left to do.
class TWriteBehind {
 public:
  explicit TWriteBehind(int fd) : FFd(fd) {}

  int Copied(std::uint64_t offset, std::uint64_t length) {
    if (!FEnabled) return 0;
    if (::sync_file_range(FFd, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE) != 0) {
      return Failed();
    }
    constexpr unsigned WriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (FPendingLength != 0 &&
        ::sync_file_range(FFd, static_cast<off_t>(FPendingOffset),
                          static_cast<off_t>(FPendingLength), WriteAndWait) != 0) {
      return Failed();
    }
    FPendingOffset = offset;
    FPendingLength = length;
    return 0;
  }

 private:
  // Where the file system cannot do it, the copy only loses its head start. A write error, on
  // the other hand, is the copy's error and must be returned now: the wait that saw it has
  // taken it, and the final flush would not report it again.
  int Failed() {
    if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP) {
      FEnabled = false;
      return 0;
    }
    return errno == EINTR ? 0 : errno;
  }

  int FFd;
  bool FEnabled = true;
  std::uint64_t FPendingOffset = 0;
  std::uint64_t FPendingLength = 0;
};

}  // namespace

int CopyContents(int from, int to, std::uint64_t chunkBytes) {
  if (::ioctl(to, FICLONE, from) == 0) return 0;  // shares blocks: nothing to copy or flush

  struct stat st;
  if (::fstat(from, &st) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  TRangeCopier copier(from, to);
  TWriteBehind writeBehind(to);
  // Data ranges only: the kernel's copy writes a hole out as zeros, and a sparse game would
  // take its full length on disk a second time.
  for (std::uint64_t offset = 0; offset < size;) {
    const off_t data = ::lseek(from, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole from here to the end
    if (data < 0) return errno;
    const off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0) return errno;
    const std::uint64_t end = std::min(static_cast<std::uint64_t>(hole), size);
    for (auto chunk = static_cast<std::uint64_t>(data); chunk < end; chunk += chunkBytes) {
      const std::uint64_t length = std::min(chunkBytes, end - chunk);
      if (const int err = copier.Copy(chunk, length); err != 0) return err;
      if (const int err = writeBehind.Copied(chunk, length); err != 0) return err;
    }
    offset = end;
  }
  // A hole at the end holds no data to copy, but counts in the length. Set only then: some file
  // systems (FAT through FUSE) cannot set a file's length at all.
  struct stat copied;
  if (::fstat(to, &copied) != 0) return errno;
  if (static_cast<std::uint64_t>(copied.st_size) == size) return 0;
  return ::ftruncate(to, static_cast<off_t>(size)) == 0 ? 0 : errno;
}
