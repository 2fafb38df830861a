#pragma once
// errno values translated to the codes the game's platform uses, so messages read the same
// everywhere:
//   ENOENT 2; ENOTDIR, ENAMETOOLONG, ELOOP 3; EMFILE, ENFILE 4; EACCES, EPERM, EROFS, ETXTBSY,
//   EISDIR 5; EBADF 6; ENOMEM 8; EXDEV 17; EBUSY 32; EEXIST 80; EINVAL 87; ENOSPC, EDQUOT 112;
//   EFBIG 223; EIO 1117.
// Any other errno e becomes 0x20000000 | e: bit 29 marks a code as the application's own on
// that platform, so it can never be mistaken for one of its system codes.

#include <string>

#include "FileRoutines.h"

int PlatformErrorCode(int errnoValue);

// The host's own words for errnoValue, in English whatever the locale, starting in lower case:
// "no space left on device".
std::string HostReason(int errnoValue);

// The error for errnoValue: its platform code, and a text that names the host's reason beside a
// code without a text of its own ("I/O error 112 (no space left on device)").
EFileSystemError ErrnoError(int errnoValue);
