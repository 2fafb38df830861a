#include "GameFinder.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "KeyValues.h"
#include "PlatformFiles.h"

namespace {

// A library list larger than this is not Steam's; the reader refuses it anyway.
constexpr std::size_t MaxListBytes = TKeyValuesLimits{}.MaxBytes;
// Bounds the walk through a huge or looping tree; a game library holds far fewer folders within
// the search depth.
constexpr std::size_t MaxFoldersPerSearch = 50000;

// Windows takes '/' as well as '\\'; the names the finder gives out are resolved by the
// platform, in its own spelling.
std::string Joined(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
}

struct TCloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Up to limit bytes from the start of the file; nothing when it cannot be read.
std::string ReadFileStart(const std::string& name, std::size_t limit) {
  const std::unique_ptr<std::FILE, TCloseFile> file(OpenFileForReading(name));
  if (!file) return {};
  std::string text(limit, '\0');
  text.resize(std::fread(text.data(), 1, limit, file.get()));
  return text;
}

class TGameCollector {
 public:
  // folder and what lies up to depth levels below it.
  void Search(const std::string& folder, int depth) {
    FVisited = 0;
    Walk(folder, depth);
  }

  std::vector<std::string> Take() { return std::move(FFound); }

 private:
  void Walk(const std::string& folder, int depth) {
    if (++FVisited > MaxFoldersPerSearch) return;
    std::vector<TFolderEntry> entries = FolderEntries(folder);
    // By name, so that neither the order found nor the walk depends on the file system.
    std::ranges::sort(entries, {}, &TFolderEntry::Name);
    const bool holdsGame = std::ranges::any_of(entries, [](const TFolderEntry& entry) {
      return entry.Kind == TFolderEntry::TKind::File && IsGameFileName(entry.Name);
    });
    if (holdsGame) {
      if (std::string resolved = ResolvedFolder(folder);
          !resolved.empty() && FSeen.insert(resolved).second) {
        FFound.push_back(std::move(resolved));
      }
    }
    if (depth == 0) return;
    for (const TFolderEntry& entry : entries) {
      if (entry.Kind == TFolderEntry::TKind::Folder) Walk(Joined(folder, entry.Name), depth - 1);
    }
  }

  std::vector<std::string> FFound;
  std::set<std::string> FSeen;
  std::size_t FVisited = 0;
};

}  // namespace

bool IsGameFileName(std::string_view name) {
  constexpr std::string_view game = "kvz.exe";
  return name.size() == game.size() &&
         std::equal(name.begin(), name.end(), game.begin(), [](char c, char g) {
           return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == g;
         });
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
      for (const std::string& path :
           LibraryPathsIn(ReadFileStart(Joined(root, list), MaxListBytes + 1))) {
        add(path);
      }
    }
  }
  return libraries;
}

std::vector<std::string> FindGameFolders(const TGameSearch& search) {
  TGameCollector collector;
  for (const std::string& library : FindSteamLibraries(search.SteamRoots)) {
    collector.Search(Joined(library, "steamapps/common"), SearchDepth);
  }
  for (const std::string& folder : search.GameDirs) collector.Search(folder, SearchDepth);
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
