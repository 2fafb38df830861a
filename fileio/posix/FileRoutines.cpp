// The file routines on POSIX systems. Every name goes through GameFolder.h, which meets it as
// FolderRules decides.
#include "FileRoutines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "Accounts.h"
#include "GameFolder.h"
#include "PosixErrors.h"

namespace {

using FolderRules::TUse;

// The patch lock: a write lock on one byte of the game's file far beyond any real file's end,
// so that nobody reading or writing the file itself meets it. Only a descriptor open for writing
// can take it, so only a user who may write the game can hold anyone up; the system gives it
// back when its holder ends, however it ends, so no lock outlives its instance; and it belongs
// to the file, not to a name of it, so every folder that reaches the game shares it. It is the
// open file's lock (F_OFD_SETLK), which closing another descriptor of the game cannot give up;
// beside it the holder keeps a process's read lock on the next byte, which tells a waiting
// instance who holds the game.
constexpr off_t LockByte = (off_t(1) << 62) - 2;
constexpr off_t HolderByte = LockByte + 1;

struct flock LockRequest(short type, off_t byte) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = byte;
  request.l_len = 1;
  return request;
}

// "process 1234 of user bob", or what of it can be learnt; empty when nothing can.
std::string HolderOf(int fd) {
  struct flock holder = LockRequest(F_WRLCK, HolderByte);
  if (::fcntl(fd, F_GETLK, &holder) != 0 || holder.l_type == F_UNLCK || holder.l_pid <= 0) {
    return "";
  }
  std::string text = "process " + std::to_string(holder.l_pid);
  struct stat proc;
  const std::string path = "/proc/" + std::to_string(holder.l_pid);
  if (::stat(path.c_str(), &proc) == 0) {
    text += " of user " + UserName(proc.st_uid).value_or(std::to_string(proc.st_uid));
  }
  return text;
}

class TPosixFile final : public TFile {
 public:
  TPosixFile(TUniqueFd fd, std::string base, const struct stat& folder)
      : FFd(std::move(fd)), FBase(std::move(base)), FFolder(folder) {}

  int Fd() const { return FFd.Get(); }

  std::uint64_t Size() const override {
    struct stat st;
    if (::fstat(FFd.Get(), &st) != 0) ThrowErrno();
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Seek(std::uint64_t offset) override {
    if (::lseek(FFd.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno();
  }

  std::size_t WriteByte(std::uint8_t value) override {
    ssize_t written;
    do written = ::write(FFd.Get(), &value, 1);
    while (written < 0 && errno == EINTR);
    if (written < 0) ThrowErrno();
    return static_cast<std::size_t>(written);
  }

  std::size_t Read(std::uint8_t* into, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(FFd.Get(), into + done, size - done);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowErrno();
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void Flush() override {
    if (::fdatasync(FFd.Get()) != 0) ThrowErrno();
  }

  void Close() override {
    if (FFd.Close() != 0 && errno != EINTR) ThrowErrno();
  }

  TFileIdentity Identity() const override {
    struct stat st;
    if (::fstat(FFd.Get(), &st) != 0) ThrowErrno();
    return IdentityOf(st);
  }

  void CopyTo(const std::string& newName, TDestinationLink link, const TFile* replacing) override {
    CopyOver(FFd.Get(), FBase, FFolder, newName, link, replacing);
  }

 private:
  TUniqueFd FFd;
  std::string FBase;    // the name it was opened by, in the game's folder
  struct stat FFolder;  // that folder
};

std::unique_ptr<TPosixFile> Open(const std::string& name, TUse use, int access) {
  const TFolderName folderName(name);
  TUniqueFd fd = OpenRegular(folderName, use, access);
  return std::make_unique<TPosixFile>(std::move(fd), folderName.Base(), folderName.FolderStat());
}

// What keeps this user from patching a file with write permission: the file itself, or its
// folder, where the backup is made.
std::string NotWritableWhy(const TPlace& place, int gameFolder, const std::string& folderShown) {
  if (place.Entry.Immutable || place.Entry.AppendOnly) {
    return place.Shown + " is immutable or append-only (chattr +i or +a)";
  }
  if (::faccessat(place.Folder, place.Base.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == EROFS) return place.Shown + " is on a file system mounted read-only";
    if (errno == EACCES || errno == EPERM) {
      return place.Shown + " belongs to " + UserShown(place.Entry.St.st_uid) +
             ", and you may not write it";
    }
  }
  TEntryStat folder;
  if (StatEntry(gameFolder, "", folder) && (folder.Immutable || folder.AppendOnly)) {
    return "the folder " + folderShown +
           " is immutable or append-only (chattr +i or +a), so no backup can be made there";
  }
  if (::faccessat(gameFolder, ".", W_OK | X_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM)) {
    return "you may not add files to " + folderShown + " (it belongs to " +
           UserShown(folder.St.st_uid) + "), so no backup can be made there";
  }
  return "";
}

// Without write bits the file is read-only, even to a user the kernel lets write anyway.
void RefuseReadOnly(const TPosixFile& file) {
  struct stat st;
  if (::fstat(file.Fd(), &st) != 0) ThrowErrno();
  if (!HasWriteBit(st)) throw EFileSystemError(FileErrorCode::AccessDenied);
}

class TPosixFileRoutines final : public TFileRoutines {
 public:
  bool FileExists(const std::string& name) const override {
    return Examine(name).Kind == TFileInfo::TKind::File;
  }

  TFileInfo Examine(const std::string& name) const override {
    TFileInfo info;
    std::optional<TFolderName> folderName;
    try {
      folderName.emplace(name);
    } catch (const EFileSystemError& e) {
      // A folder that is not there, or a path through a file: nothing has the name.
      if (e.ErrorCode() == FileErrorCode::NotFound || e.ErrorCode() == FileErrorCode::BadName)
        return info;
      throw;
    }
    const TPlace place = Resolve(*folderName, TUse::Read);
    if (place.ViaLink) info.Link = TFileInfo::TLink::Followed;
    struct stat st = place.Entry.St;
    using FolderRules::TRefusal;
    if (place.Refused == TRefusal::NotAFile) {
      info.Kind = TFileInfo::TKind::NotAFile;
      return info;
    }
    if (place.Refused == TRefusal::UntrustedLink) {
      // What it leads to, told but not opened.
      info.Link = TFileInfo::TLink::Refused;
      if (::fstatat(folderName->Folder(), folderName->Base().c_str(), &st, 0) != 0) return info;
      if (!S_ISREG(st.st_mode)) {
        info.Kind = TFileInfo::TKind::NotAFile;
        return info;
      }
    } else if (place.Refused == TRefusal::None && place.Verdict == FolderRules::TVerdict::Missing) {
      return info;
    }
    // A file, or one refused only once it is opened (other names, immutable).
    info.Kind = TFileInfo::TKind::File;
    info.Size = static_cast<std::uint64_t>(st.st_size);
    info.ReadOnly = !HasWriteBit(st);
    if (!info.ReadOnly && place.Refused == TRefusal::None) {
      info.NotWritableWhy = NotWritableWhy(place, folderName->Folder(), folderName->FolderShown());
    }
    return info;
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    // No O_CREAT or O_TRUNC: the file must exist and keeps its contents. Other programs may
    // read and write it meanwhile; the patch lock is advisory.
    auto file = Open(name, TUse::Write, O_RDWR);
    RefuseReadOnly(*file);
    return file;
  }

  TPatchTarget OpenForPatching(const std::string& name, std::chrono::milliseconds wait) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Asked for again and again rather than waited for: a blocking wait has no time limit.
    const auto pause = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(20), deadline - now));
      return true;
    };
    for (;;) {
      std::unique_ptr<TPosixFile> file;
      try {
        file = Open(name, TUse::Write, O_RDWR);
      } catch (const EFileSystemError& e) {
        // Replaced while it was opened, as a restore does: the new file is the game.
        if (e.ErrorCode() == FileErrorCode::InUse && pause()) continue;
        throw;
      }
      RefuseReadOnly(*file);
      struct flock request = LockRequest(F_WRLCK, LockByte);
      if (::fcntl(file->Fd(), F_OFD_SETLK, &request) == 0) {
        // A restore may have put a copy in the game's place while this one waited: the lock
        // must be that of the file the name leads to now.
        const TPlace now = Resolve(TFolderName(name), TUse::Write);
        if (now.Verdict != FolderRules::TVerdict::Use ||
            !(IdentityOf(now.Entry.St) == file->Identity())) {
          // Within the wait: a name swapped again and again must not keep the command going.
          if (pause()) continue;
          ThrowChanged(TFolderName(name).Shown());
        }
        struct flock tag = LockRequest(F_RDLCK, HolderByte);
        if (::fcntl(file->Fd(), F_SETLK, &tag) != 0) {
          // Then a waiting instance cannot name this one; the lock holds all the same.
        }
        return {std::move(file), ""};
      }
      // ENOLCK: a network file system without a lock service. Patching unlocked is what every
      // instance did before there was a lock, and better than not patching at all.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return {std::move(file), ""};
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) ThrowErrno();
      struct flock held = LockRequest(F_WRLCK, LockByte);
      if (::fcntl(file->Fd(), F_OFD_GETLK, &held) != 0) ThrowErrno();
      // Instances of this program take write locks only: a reader's lock on the byte is some
      // other program's, which holds nobody up.
      if (held.l_type == F_RDLCK) return {std::move(file), ""};
      if (!pause()) return {nullptr, HolderOf(file->Fd())};
    }
  }

  std::unique_ptr<TFile> OpenForReading(const std::string& name) override {
    return Open(name, TUse::Read, O_RDONLY);
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TPosixFileRoutines routines;
  return routines;
}
