#include "GameFinder.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "AsciiCase.h"
#include "Folders.h"
#include "KeyValues.h"

namespace {

// A library list larger than the reader takes is not Steam's: it is not read at all.
constexpr std::size_t MaxListBytes = TKeyValuesLimits{}.MaxBytes;

// Windows takes '/' as well as '\\'; the names the finder gives out are resolved by the
// platform, in its own spelling.
std::string Joined(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
}

// A byte of a path below a place, for sorting: '/' before everything else a name may hold.
unsigned SeparatorFirst(char c) {
  return c == '/' ? 0 : static_cast<unsigned char>(c) + 1u;
}

// Walks each place breadth first, so that a folder is first reached by its shortest way and
// listed once, with the most levels below it still to search; a folder reached again by a
// longer way (a link back up, a second library holding the first) is passed over. The folders
// found are then put in the order a walk by name, depth first, would find them.
class TGameCollector {
 public:
  explicit TGameCollector(const TSearchLimits& limits)
      : FLimits(limits), FDeadline(std::chrono::steady_clock::now() + limits.MaxTime) {}

  // place and what lies up to depth levels below it; with winePrefixes, and the drive_c of each
  // Wine prefix met there, WinePrefixDepth levels down.
  void Search(const std::string& place, int depth, bool winePrefixes = false) {
    if (TimeIsUp(place)) return;
    struct TPending {
      std::string Folder;
      int Depth;
      std::optional<TFileIdentity> Identity;  // where the listing it is in gave one
      bool DriveC = false;                    // a Wine prefix's drive_c
    };
    std::deque<TPending> pending;
    std::vector<std::string> found;
    std::size_t folders = 0, entries = 0;
    pending.push_back({place, depth, std::nullopt});
    while (!pending.empty()) {
      if (TimeIsUp(place)) break;
      const TPending folder = std::move(pending.front());
      pending.pop_front();
      TFolderReader reader(folder.Folder);
      if (!reader.IsOpen()) continue;
      // Reached here by a name that did not tell what it leads to: a folder been to is passed
      // over before it is read.
      if (const auto identity = reader.Identity();
          identity && identity != folder.Identity && !Reached(*identity, folder.Depth)) {
        continue;
      }
      if (folders++ == FLimits.MaxFolders) {
        Stop(TSearchStop::TReason::Folders, place);
        break;
      }
      TFolderListing listing = reader.Read(FLimits.MaxEntries - entries);
      entries += listing.Entries.size();
      if (std::ranges::any_of(listing.Entries, [](const TFolderEntry& entry) {
            return entry.Kind == TFolderEntry::TKind::File && IsGameFileName(entry.Name);
          })) {
        found.push_back(folder.Folder);
      }
      if (listing.Cut) {
        Stop(TSearchStop::TReason::Entries, place);
        break;
      }
      if (folder.Depth == 0) continue;
      const bool prefix = winePrefixes && IsWinePrefix(listing);
      // By name, so that neither the order found nor the walk depends on the file system.
      std::ranges::sort(listing.Entries, {}, &TFolderEntry::Name);
      for (TFolderEntry& entry : listing.Entries) {
        if (entry.Kind != TFolderEntry::TKind::Folder) continue;
        if (folder.DriveC && entry.Name == "windows") continue;
        const bool driveC = prefix && entry.Name == "drive_c";
        const int depth = driveC ? std::max(folder.Depth - 1, WinePrefixDepth) : folder.Depth - 1;
        if (entry.Identity && !Reached(*entry.Identity, depth)) continue;
        pending.push_back({Joined(folder.Folder, entry.Name), depth, entry.Identity, driveC});
      }
    }
    // Each name below place ends at a '/', which sorts after the end of a name ("a/b" before
    // "a b"): compared with '/' as the smallest character, the order is that of names.
    std::ranges::sort(found, [&place](const std::string& a, const std::string& b) {
      return std::ranges::lexicographical_compare(std::string_view(a).substr(place.size()),
                                                  std::string_view(b).substr(place.size()), {},
                                                  SeparatorFirst, SeparatorFirst);
    });
    for (const std::string& folder : found) {
      if (std::string resolved = ResolvedFolder(folder);
          !resolved.empty() && FSeen.insert(resolved).second) {
        FFound.Folders.push_back(std::move(resolved));
      }
    }
  }

  TGameFolders Take() { return std::move(FFound); }

 private:
  // Wine makes both in every prefix; a folder merely named drive_c is searched as any other.
  static bool IsWinePrefix(const TFolderListing& listing) {
    const auto has = [&](TFolderEntry::TKind kind, std::string_view name) {
      return std::ranges::any_of(listing.Entries, [&](const TFolderEntry& entry) {
        return entry.Kind == kind && entry.Name == name;
      });
    };
    return has(TFolderEntry::TKind::Folder, "drive_c") &&
           has(TFolderEntry::TKind::File, "system.reg");
  }

  // Whether a folder reached with depth levels below it still to search is to be listed: not
  // when it was reached before with as many.
  bool Reached(const TFileIdentity& identity, int depth) {
    const auto [at, added] = FReached.try_emplace(identity, depth);
    if (added) return true;
    if (at->second >= depth) return false;
    at->second = depth;
    return true;
  }

  bool TimeIsUp(const std::string& place) {
    if (FFound.Stopped && FFound.Stopped->Reason == TSearchStop::TReason::Time) return true;
    if (std::chrono::steady_clock::now() < FDeadline) return false;
    Stop(TSearchStop::TReason::Time, place);
    return true;
  }

  void Stop(TSearchStop::TReason reason, const std::string& place) {
    // The time limit ends everything, so it is what the caller hears of.
    if (!FFound.Stopped || reason == TSearchStop::TReason::Time) {
      FFound.Stopped = TSearchStop{reason, place};
    }
  }

  const TSearchLimits FLimits;
  const std::chrono::steady_clock::time_point FDeadline;
  TGameFolders FFound;
  std::set<std::string> FSeen;
  std::map<TFileIdentity, int> FReached;  // the most levels below each folder searched so far
};

}  // namespace

bool IsGameFileName(std::string_view name) {
  return SameIgnoringAsciiCase(name, "kvz.exe");
}

std::vector<std::string> LibraryPathsIn(std::string_view vdfText) {
  std::vector<std::string> paths;
  const std::vector<TKeyValue> top = ParseKeyValues(vdfText);
  const TKeyValue* list = FindKey(top, "libraryfolders");
  if (!list) return paths;
  for (const TKeyValue& entry : list->Children) {
    // Libraries are numbered; the other keys are Steam's bookkeeping.
    if (entry.Key.empty() ||
        !std::ranges::all_of(entry.Key, [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    if (!entry.IsBlock) {
      if (!entry.Value.empty()) paths.push_back(entry.Value);
    } else if (const TKeyValue* path = FindKey(entry.Children, "path");
               path && !path->IsBlock && !path->Value.empty()) {
      paths.push_back(path->Value);
    }
  }
  return paths;
}

std::vector<std::string> FindSteamLibraries(const std::vector<std::string>& steamRoots) {
  std::vector<std::string> libraries;
  std::set<std::string> seen;
  const auto add = [&](const std::string& folder) {
    if (std::string resolved = ResolvedFolder(folder);
        !resolved.empty() && seen.insert(resolved).second) {
      libraries.push_back(std::move(resolved));
    }
  };
  for (const std::string& root : steamRoots) {
    if (ResolvedFolder(root).empty()) continue;
    add(root);
    // Steam keeps the list in steamapps/; older clients kept it in config/ as well.
    for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
      const std::optional<std::string> text = ReadSmallFile(Joined(root, list), MaxListBytes);
      for (const std::string& path : LibraryPathsIn(text.value_or(""))) {
        add(path);
      }
    }
  }
  return libraries;
}

TGameFolders FindGameFolders(const TGameSearch& search, const TSearchLimits& limits) {
  TGameCollector collector(limits);
  for (const std::string& library : FindSteamLibraries(search.SteamRoots)) {
    collector.Search(Joined(library, "steamapps/common"), SearchDepth);
  }
  for (const std::string& folder : search.GameDirs) collector.Search(folder, SearchDepth, true);
  return collector.Take();
}

std::vector<std::string> SplitFolderList(std::string_view list, char separator) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) folders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}
