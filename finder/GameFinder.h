#pragma once
// Finds the game folders on this computer: the folders holding kvz.exe, in whatever case, that
// Steam's libraries and the player's own list of folders lead to. What it meets on disk (a
// library on a disk that is not plugged in, a folder it may not read, a damaged library list)
// is passed over, never reported as an error: the finder says what it found. Folder names are
// UTF-8 on every platform.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TGameSearch {
  // Steam installations. Each is a library itself and names the others in its
  // steamapps/libraryfolders.vdf; games sit in <library>/steamapps/common.
  std::vector<std::string> SteamRoots = {};
  // Folders of other launchers, or game folders themselves, searched as deep as Steam's.
  std::vector<std::string> GameDirs = {};
};

// How many folder levels below steamapps/common (or a GameDirs entry) a kvz.exe may sit.
inline constexpr int SearchDepth = 3;
// Below a GameDirs entry, a Wine prefix (a folder holding drive_c and system.reg, as Lutris and
// others make one per game) holds the game inside drive_c, one level deeper than the prefix and
// its Program Files folder leave room for: drive_c is searched this many levels down, wherever
// within SearchDepth it is met, but for its windows folder, which holds no game.
inline constexpr int WinePrefixDepth = 3;

// How much a search may look at. A game library holds far fewer folders and entries within the
// search depth; a tree that holds more (a disk's root named as a game folder, a network share)
// is searched only that far, and the search says so.
struct TSearchLimits {
  std::size_t MaxFolders = 50000;                                // listed below each place searched
  std::size_t MaxEntries = 500000;                               // listed below each place searched
  std::chrono::milliseconds MaxTime = std::chrono::seconds(10);  // for the whole search
};

// Why a search did not look at everything.
struct TSearchStop {
  enum class TReason { Folders, Entries, Time };
  TReason Reason;
  std::string
      Place;  // the place it was searching: a library's steamapps/common, or a GameDirs entry
};

struct TGameFolders {
  std::vector<std::string> Folders;
  // Set when a limit was reached: Folders holds what was found until then. The first limit
  // reached; a place's own limit ends only that place's search, the time limit the whole search.
  std::optional<TSearchStop> Stopped;
};

// The game folders, each once (a folder reached through two libraries or through a link is one
// folder), with links resolved, in the order found: Steam's libraries first, in the order Steam
// lists them, then GameDirs. Within a folder, by name. Each folder is listed once however many
// links lead to it, so a link back up (a loop) costs one look at the link.
TGameFolders FindGameFolders(const TGameSearch& search, const TSearchLimits& limits = {});

// The Steam libraries that are there, each once, resolved: every root, then the libraries its
// library list names.
std::vector<std::string> FindSteamLibraries(const std::vector<std::string>& steamRoots);

// The library folders a libraryfolders.vdf names, in its order: the current layout
// ("libraryfolders" { "0" { "path" "..." } }) and the older one ("LibraryFolders" { "1" "..." }).
std::vector<std::string> LibraryPathsIn(std::string_view vdfText);

// Whether name is kvz.exe in any letter case (KVZ.EXE, Kvz.exe).
bool IsGameFileName(std::string_view name);

// The places to search on this computer: Steam where this platform's Steam keeps itself for the
// current user, and DORNVEX_GAME_DIRS, a folder list separated as PATH is (':' on Linux, ';' on
// Windows). Per platform.
TGameSearch PlatformGameSearch();

// A PATH-style list split at separator; empty entries are left out.
std::vector<std::string> SplitFolderList(std::string_view list, char separator);
