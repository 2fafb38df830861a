#pragma once
// Folders and small files as the finder and dornvex-cli see them, with one implementation per
// platform (posix/ or win32/, picked with the file routines). Names are UTF-8 on every
// platform. Nothing here writes, and nothing waits on what it meets: a FIFO, device or socket
// is named for what it is and never opened as a folder or a file, so a tree laid out by someone
// else cannot stop a search.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a folder is, whatever name leads to it: device and inode on POSIX, the volume's serial
// number and the file ID on Windows. Two names with one identity are one folder.
struct TFileIdentity {
  std::uint64_t Volume = 0;
  std::uint64_t Index = 0;
  auto operator<=>(const TFileIdentity&) const = default;
};

struct TFolderEntry {
  enum class TKind {
    Folder,
    File,   // a regular file
    Other,  // a FIFO, device or socket, or a link that leads nowhere
  };
  std::string Name;  // without the folder's
  TKind Kind;        // of what a link leads to
  // Of a Folder, where the listing learns it without a further look: what a link leads to, and
  // every folder on Windows. Otherwise nothing, and the folder itself tells when it is opened.
  std::optional<TFileIdentity> Identity;
};

struct TFolderListing {
  std::vector<TFolderEntry> Entries;  // "." and ".." left out, in no particular order
  bool Cut = false;                   // it holds more than were asked for; those are left out
};

// A folder opened to be listed: what it is (its identity) is known before anything in it is
// read, so a walk can pass over a folder it has been to for the price of opening it.
class TFolderReader {
 public:
  // Opens folder, links followed. Not open when it is not a folder or cannot be opened.
  explicit TFolderReader(const std::string& folder);
  ~TFolderReader();
  TFolderReader(TFolderReader&&) noexcept;
  TFolderReader& operator=(TFolderReader&&) noexcept;

  bool IsOpen() const { return FState != nullptr; }
  // Nothing where the file system gives no identity.
  std::optional<TFileIdentity> Identity() const;
  // At most maxEntries entries. An entry whose name has no UTF-8 form (Windows) is left out.
  // Called once per reader.
  TFolderListing Read(std::size_t maxEntries = std::numeric_limits<std::size_t>::max());

 private:
  struct TState;  // the platform's open folder
  std::unique_ptr<TState> FState;
};

// The folder's entries, as TFolderReader reads them; nothing when it cannot be opened.
std::optional<TFolderListing> ListFolder(
    const std::string& folder, std::size_t maxEntries = std::numeric_limits<std::size_t>::max());

// folder as one name, absolute and with links resolved (Windows: its DOS spelling, "C:\Games"
// or "\\server\share\Games"); empty when it is not there or is not a folder.
std::string ResolvedFolder(const std::string& folder);

// The whole of a regular file of at most maxBytes (links followed); nothing for a larger file,
// a folder, FIFO, device or socket, or one that cannot be read. The open never waits for a
// writer, and a device is not even opened.
std::optional<std::string> ReadSmallFile(const std::string& name, std::size_t maxBytes);

// The current folder's full name; "." when it has none (removed from under the program).
std::string CurrentFolder();

// Enters folder; on failure, why: the system's reason, as a phrase without a full stop.
bool ChangeFolder(const std::string& folder, std::string& why);
