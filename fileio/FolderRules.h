#pragma once
// The rule book of the game's folder, stated in FileRoutines.h and decided here once for every
// platform. Each platform meets an entry without following it, gathers the facts below through
// that entry, asks, and acts through the same handle: it never decides anything itself.

#include <cstdint>
#include <string>
#include <string_view>

namespace FolderRules {

// Who made an entry (a link), as far as the rules care.
enum class TMaker {
  Caller,         // the user this process runs as
  Administrator,  // root; on Windows the Administrators, SYSTEM or TrustedInstaller
  Other,          // anyone else
};

// An entry met without following it.
struct TEntryFacts {
  enum class TKind {
    Missing,
    File,     // a regular file
    Link,     // a symbolic link (or junction), whatever it leads to
    Folder,   // a folder that is no link
    Special,  // a device, FIFO or socket
  };
  TKind Kind = TKind::Missing;
  std::uint64_t Names = 1;    // a File's hard links
  bool SharedFolder = false;  // someone but the folder's owner may add, rename or remove entries
  bool Immutable = false;     // a File that may be neither written nor replaced (chattr +i)
  bool AppendOnly = false;    // a File that may only grow (chattr +a)
  // Another user's entry in a sticky folder, which only its owner (or the folder's) may
  // rename over or remove.
  bool OthersInStickyFolder = false;
};

// What to do with one hop of a name.
enum class TVerdict {
  Use,            // the entry is the file: open it, or replace it
  Follow,         // a link to be followed: judge what it leads to, hop by hop
  ReplaceItself,  // a link under a name the copy replaces as a whole: replace the link
  Missing,        // nothing to open; a copy makes the name anew
  Refuse,         // Why says why, and nothing is touched
};

enum class TRefusal {
  None,
  UntrustedLink,  // a link that someone else may have put there
  NotAFile,       // a folder, device, FIFO or socket
  OtherNames,     // a file with hard links in a shared folder
  Immutable,      // chattr +i, or +a on a file that would be written or replaced
  FolderLocked,   // the folder is immutable or append-only
  OtherSpelling,  // a file of the name in other letter case, which a copy would replace (Wine)
  KeptByOwner,    // another user's entry in a sticky folder, which a copy cannot replace
};

struct TDecision {
  TVerdict Verdict;
  TRefusal Why = TRefusal::None;
};

// How a name is used.
enum class TUse {
  Read,            // a file read (status, the source of a copy)
  Write,           // a file written in place (kvz.exe for a patch)
  Replace,         // a name a copy replaces as a whole, links included (kvz.bak)
  ReplaceThrough,  // a name a copy replaces, following a trusted link (kvz.exe for a restore)
};

// The entry under a name, before anything is opened through it. A Link's maker is judged by
// TrustLink before Follow is acted on.
TDecision Decide(const TEntryFacts& entry, TUse use);

// Whether one hop of a chain may be followed. `privileged`: the caller is the administrator.
// `makerMayWriteEnd`: the link's maker may write what the whole chain leads to (and may replace
// it, for ReplaceThrough), which the platform works out only for a privileged caller.
bool TrustLink(TMaker maker, bool privileged, bool makerMayWriteEnd);

// Links in a chain before the system's own limit (ELOOP).
inline constexpr int MaxHops = 40;

// The folder: refused before anything is made in it (chattr +a keeps a made file for good, +i
// makes nothing at all).
struct TFolderFacts {
  bool Immutable = false;
  bool AppendOnly = false;
};
TRefusal DecideFolder(const TFolderFacts& folder);

// The attributes a copy gets, from what its source and the file it replaces are.
struct TOwnership {
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  std::uint32_t Mode = 0;  // permission bits; any others are dropped
  bool HasAcl = false;     // access entries beyond what Mode says
};
struct TCopierFacts {
  std::uint32_t User = 0;    // the caller
  bool MayGiveAway = false;  // may make files of other owners (root)
};
// What the copy is given, in this order: Owner (where TakeOwner), Group (where TakeGroup; where
// the system does not let the caller give it, the platform drops the group bits of Mode), Mode,
// then the ACL of the file AclOf names (where the copy's file system keeps none, the platform
// keeps only the owner's bits of Mode).
struct TCopyAttributes {
  enum class TAclOf { None, Source, Kept };
  bool TakeOwner = false;
  std::uint32_t Owner = 0;
  bool TakeGroup = false;
  std::uint32_t Group = 0;
  std::uint32_t Mode = 0;  // never set-ID or sticky bits
  TAclOf AclOf = TAclOf::None;
};
// `kept`: for a restore, the game's file being replaced, whose attributes the copy keeps where
// the copy stays its owner's; nothing for a backup.
TCopyAttributes DecideCopyAttributes(const TOwnership& source, const TOwnership* kept,
                                     const TCopierFacts& copier);

// Dornvex's own temporary names: "." + base + ".dornvex-" and six letters or digits. The one
// tried first is always the same, so a leftover is found without listing the folder.
inline constexpr std::string_view TempMark = ".dornvex-";
inline constexpr std::string_view TempLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr std::size_t TempSuffixLength = 6;
std::string FixedTempName(std::string_view base);
std::string RandomTempName(std::string_view base);  // when the fixed one is taken
// The base's case is not part of it: the game's platform makes one file of "KVZ.BAK" and
// "kvz.bak", so a copy that once went by either name is a leftover of the other.
bool IsTempName(std::string_view entry, std::string_view base);
// A leftover is removed only where it is a regular file; links and everything else stay.
inline bool MayRemoveLeftover(TEntryFacts::TKind kind) {
  return kind == TEntryFacts::TKind::File;
}

// The texts of refusals, naming the file: `shown` is "kvz.exe in /home/me/Games".
std::string RefusalText(TRefusal why, std::string_view shown);

}  // namespace FolderRules
