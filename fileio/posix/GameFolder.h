#pragma once
// How the POSIX file routines meet a name in the game's folder: through the folder's descriptor,
// spelled as the folder lists it, never following a link or opening anything but a regular file
// unless nobody but the player could have put it there. Every routine goes through here, so the
// rules are kept in one place:
//   - a link is followed only where the caller, or the folder's owner in a folder no one else
//     may write, made it, and only to a regular file;
//   - a file with other names (hard links) is opened only in a folder no one else may write;
//   - a device, FIFO or socket is never opened, written or replaced.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "FileRoutines.h"
#include "UniqueFd.h"

// A name in its folder. Most names are bare (the current folder's); "dir/name" works too.
class TFolderName {
 public:
  // Opens the folder (errors leave as EFileSystemError) and finds the name's spelling there:
  // the name itself when an entry has it, else the only entry that differs from it in the case
  // of ASCII letters (a case-insensitive file system may answer for "kvz.exe" but list only
  // "KVZ.EXE", and keep the two apart in its cache), else the name as given.
  explicit TFolderName(const std::string& name);

  int Folder() const { return FFolder.Get(); }
  const struct stat& FolderStat() const { return FFolderStat; }
  const std::string& Base() const { return FBase; }    // as the folder lists it
  const std::string& Given() const { return FGiven; }  // as the caller wrote it
  // Hidden names of copies to Base that a killed copy may have left (any case, see TempName).
  const std::vector<std::string>& Leftovers() const { return FLeftovers; }
  // Entries named like the leftovers of copies to another name of the same folder.
  std::vector<std::string> LeftoversOf(const std::string& base) const;
  // "kvz.exe in /home/me/Games", for messages.
  std::string Shown() const;

 private:
  TUniqueFd FFolder;
  struct stat FFolderStat {};
  std::string FGiven;
  std::string FFolderName;
  std::string FBase;
  std::vector<std::string> FLeftovers;
  std::vector<std::string> FEntries;  // the folder's listing, read once
};

// Somebody other than the folder's owner may create, rename and remove its entries.
bool OthersMayWrite(const struct stat& folder);

// What a name is, without opening anything.
struct TEntry {
  bool Exists = false;
  bool IsLink = false;
  bool Trusted = true;   // a link that may be followed (always true for a non-link)
  struct stat Own {};    // the entry itself (the link, for a link)
  struct stat Final {};  // what it leads to; only for Exists and a link that leads somewhere
  bool Leads = false;    // a link that leads to something
};
// Fails only where the system cannot tell (EFileSystemError).
TEntry Inspect(const TFolderName& name);

// Opens a regular file under the name for `access` (O_RDONLY or O_RDWR), following a link only
// where Inspect trusts it. Refusals leave as EFileSystemError with code 5 and a text naming the
// file; the system's own errors with their codes.
TUniqueFd OpenRegular(const TFolderName& name, int access);

// The text of a refusal, naming the file: "<shown> is a link that another user may have put
// there" and so on, ending with "; nothing was changed".
std::string LinkRefusal(const TFolderName& name);

// The hidden name a copy to `base` goes by until it is complete: "." + base + ".dornvex-" and six
// letters or digits. No other tool makes names of this shape, so a leftover is known for ours.
std::string TempName(const std::string& base);
bool IsTempName(const std::string& entry, const std::string& base);

// Removes the regular files among `names` from the folder; links, folders and everything else
// stay. Best effort.
void RemoveLeftovers(int folder, const std::vector<std::string>& names);

TCopyResult ReplaceWithCopy(const std::string& existing, const std::string& newName,
                            TDestinationLink link);
std::unique_ptr<TPatchLock> TakePatchLock(const std::string& name, std::chrono::milliseconds wait);
