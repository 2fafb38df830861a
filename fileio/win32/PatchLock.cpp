// The patch lock: a file of its own in the game's folder, ".dornvex-lock", which one instance at
// a time holds open without sharing it. It is made by whoever takes the lock and removed when
// its last handle closes (FILE_FLAG_DELETE_ON_CLOSE), which the system does for a killed
// instance too; being a file, it keeps instances of every logon session apart, which a named
// mutex of one session's namespace did not. Only a user who may add files to the game's folder
// (which the backup needs anyway) can make it, so a user who can merely read the folder holds
// nobody up; and nothing else of the game's is held open, so the game and other programs read
// and write as before.
#include <windows.h>

#include <algorithm>

#include "GameFolder.h"

namespace {

constexpr wchar_t LockName[] = L".dornvex-lock";

class TWin32PatchLock final : public TPatchLock {
 public:
  explicit TWin32PatchLock(TUniqueHandle file) : FFile(std::move(file)) {}

 private:
  TUniqueHandle FFile;
};

// The lock could not be made because this user may not add files to the game's folder (rather
// than because another instance's lock is there, or on its way out).
bool MayNotCreateIn(const TGameName& game, const std::wstring& lock) {
  if (GetFileAttributesW(lock.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  }
  const TUniqueHandle folder(CreateFileW(game.Beside(L".").c_str(), FILE_ADD_FILE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
  return !folder.Valid() && GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

std::unique_ptr<TPatchLock> TakePatchLock(const std::string& name, std::chrono::milliseconds wait) {
  const TGameName game(name);
  const std::wstring lock = game.Beside(LockName);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Never through a link: one under the lock's name is opened, and removed, as itself.
    TUniqueHandle file(CreateFileW(
        lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Valid()) return std::make_unique<TWin32PatchLock>(std::move(file));
    const DWORD error = GetLastError();
    // Denied: this user could not patch the game anyway (its backup needs a new file in the
    // folder too), so there is nobody to keep out, and the command says why when it fails;
    // or another user's lock is there, or one whose last handle is closing, which is as busy as
    // one held.
    if (error == ERROR_ACCESS_DENIED && MayNotCreateIn(game, lock)) {
      return std::make_unique<TPatchLock>();
    }
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ThrowError(error);
    // Asked for again and again rather than waited for: the system has no wait for a file.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    Sleep(static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(left.count() + 1, 20)));
  }
}
