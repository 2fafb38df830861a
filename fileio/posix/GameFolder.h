#pragma once
// The POSIX file routines' private helpers, all in one place: how a name in the game's folder is
// met (through the folder's descriptor, one component at a time, never following a link before
// FolderRules has judged it) and the facts that FolderRules decides from. Nothing here decides
// by itself what may be opened, followed or replaced.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "FileRoutines.h"
#include "FolderRules.h"
#include "UniqueFd.h"

[[noreturn]] void ThrowErrno(int err);
[[noreturn]] void ThrowErrno();  // with errno

// The name no longer leads to what was checked (something took its place meanwhile): code 32,
// as the game's platform says of a file another program is using, with a text naming it.
[[noreturn]] void ThrowChanged(const std::string& shown);

bool HasWriteBit(const struct stat& st);
bool SameEntry(const struct stat& a, const struct stat& b);
TFileIdentity IdentityOf(const struct stat& st);
// Somebody other than this user (and root) may create, rename and remove the folder's entries:
// it is another user's, or others may write it.
bool SharedFolder(const struct stat& folder);

// An entry's stat, not followed, with the attributes that keep it from being changed.
struct TEntryStat {
  struct stat St {};
  bool Immutable = false;
  bool AppendOnly = false;
};
// False with errno set where there is no such entry or it cannot be looked at. `name` empty:
// the folder itself.
bool StatEntry(int folder, const std::string& name, TEntryStat& entry);

// A name given to the routines ("kvz.exe", "dir/kvz.exe"), its folder opened once. The name is
// spelled as given, except where the file system ignores case (the given spelling and another
// reach one file): there as the folder lists it, since such a file system may keep the two
// spellings apart in its cache. Only then is the folder listed.
class TFolderName {
 public:
  explicit TFolderName(const std::string& name);  // errors leave as EFileSystemError

  int Folder() const { return FFolder.Get(); }
  const struct stat& FolderStat() const { return FFolderStat; }
  const std::string& Given() const { return FGiven; }
  const std::string& Base() const { return FBase; }
  const std::string& FolderShown() const { return FFolderShown; }
  std::string Shown() const { return FBase + " in " + FFolderShown; }
  // Leftovers of copies to `base` that the listing showed (empty where the folder was not
  // listed: the fixed temporary names are looked for by name).
  std::vector<std::string> ListedLeftovers(const std::string& base) const;

 private:
  TUniqueFd FFolder;
  struct stat FFolderStat {};
  std::string FGiven;
  std::string FBase;
  std::string FFolderShown;
  std::vector<std::string> FListing;
};

// Where a name leads once every hop is judged.
struct TPlace {
  TUniqueFd OwnFolder;  // the folder of a followed link's file; empty in the game's folder
  int Folder = -1;      // the folder that holds the entry
  struct stat FolderStat {};
  std::string Base;   // the entry's name there
  std::string Shown;  // "kvz.exe in /home/me/Games", for messages
  TEntryStat Entry;   // the entry, not followed (a link only for LinkItself)
  FolderRules::TVerdict Verdict = FolderRules::TVerdict::Missing;  // Use, ReplaceItself, Missing
  bool ViaLink = false;                                            // reached through a link
  // A refusal: nothing is to be touched; RefusedText names the hop refused.
  FolderRules::TRefusal Refused = FolderRules::TRefusal::None;
  std::string RefusedText;
};

// Meets the name as `use` needs it: the rules decide at every hop. Refusals come back in the
// place (Refused); the system's own failures leave as EFileSystemError.
TPlace Resolve(const TFolderName& name, FolderRules::TUse use);
// Throws the place's refusal, if it has one, as ERefusedFile (code 5).
void ThrowIfRefused(const TPlace& place);

// Opens the regular file the name leads to for `access` (O_RDONLY or O_RDWR), as `use` allows;
// what was judged is what is opened (device and inode compared), or EAGAIN. The place is kept
// in `where` when asked for.
TUniqueFd OpenRegular(const TFolderName& name, FolderRules::TUse use, int access,
                      TPlace* where = nullptr);

// Removes the regular files among `names` from the folder; links, folders and everything else
// stay. Best effort: a leftover that stays is swept by the next command.
void RemoveLeftovers(int folder, const std::vector<std::string>& names);

// The copy behind TFile::CopyTo: all of `from` over newName.
void CopyOver(int from, const std::string& fromBase, const struct stat& fromFolder,
              const std::string& newName, TDestinationLink link, const TFile* replacing);
