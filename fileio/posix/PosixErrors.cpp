#include "PosixErrors.h"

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
    default: return 0x20000000 | errnoValue;
  }
}
