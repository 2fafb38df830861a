// The patch lock: a byte range of the game's file itself, far beyond its end, locked with
// LockFileEx. The system keeps it with the file, not with a name of it, so two folders that
// reach one game take turns; it goes with the handle, so a killed instance holds nobody up; and
// it lies where no reader or writer of the file ever comes, so the game and other programs read
// and write as before. Only a user who may open the game for writing takes it. Nothing is made
// in the folder for it.
#include "GameFolder.h"

bool TryLock(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(LockOffset);
  at.OffsetHigh = static_cast<DWORD>(LockOffset >> 32);
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_LOCK_VIOLATION) ThrowError(error);
  return false;
}
