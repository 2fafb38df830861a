/*
 * Turns an errno into an EFileSystemError: the number is mapped to a platform code, and
 * FileErrorText builds the message from that code and the host's own wording.
 */
#include "PosixErrors.h"

#include <locale.h>
#include <string.h>

#include <cerrno>

int PlatformErrorCode(int errnoValue) {
  switch (errnoValue) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EXDEV: return 17;
    case EBUSY: return 32;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case ENOSPC:
    case EDQUOT: return 112;
    case EFBIG: return 223;
    case EIO: return 1117;
    // EAGAIN, 11 on Linux, comes out as 0x2000000B.
    default: return 0x20000000 | errnoValue;
  }
}

std::string HostReason(int errnoValue) {
  // The C locale's words: the program's own locale may translate them, and the rest of the
  // message is English.
  static const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  std::string reason = english ? ::strerror_l(errnoValue, english) : "";
  // Only a capital followed by a small letter is lowered: "No space" becomes "no space", while
  // "I/O error" keeps its capital. The size is tested first because the text is empty when
  // newlocale failed.
  if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' &&
      reason[1] <= 'z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

EFileSystemError ErrnoError(int errnoValue) {
  const int code = PlatformErrorCode(errnoValue);
  return EFileSystemError(code, FileErrorText(code, HostReason(errnoValue)));
}
