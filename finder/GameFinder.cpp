#include "GameFinder.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "KeyValues.h"
#include "PlatformFiles.h"

namespace fs = std::filesystem;

namespace {

// A library list larger than this is not Steam's; the reader refuses it anyway.
constexpr std::size_t MaxListBytes = TKeyValuesLimits{}.MaxBytes;
// Bounds the walk through a huge or looping tree; a game library holds far fewer folders within
// the search depth.
constexpr std::size_t MaxFoldersPerSearch = 50000;

// The folder as one identity: links resolved. Empty when it is not there or not a folder.
fs::path Resolved(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {};
  fs::path resolved = fs::canonical(folder, error);
  return error ? fs::path() : resolved;
}

// Steam writes the list in UTF-8; a name that is not valid UTF-8 cannot be a folder on Windows.
fs::path PathFromUtf8(const std::string& text) {
  try {
    return fs::path(std::u8string(text.begin(), text.end()));
  } catch (const std::exception&) {
    return {};
  }
}

// The entries of a folder, sorted by name so that the order does not depend on the file
// system; what cannot be read is left out.
std::vector<fs::directory_entry> EntriesOf(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(*it);
  std::ranges::sort(entries, {}, [](const fs::directory_entry& e) { return e.path().filename(); });
  return entries;
}

class TGameCollector {
 public:
  // folder and what lies up to depth levels below it.
  void Search(const fs::path& folder, int depth) {
    FVisited = 0;
    Walk(folder, depth);
  }

  std::vector<fs::path> Take() { return std::move(FFound); }

 private:
  void Walk(const fs::path& folder, int depth) {
    if (++FVisited > MaxFoldersPerSearch) return;
    std::vector<fs::path> below;
    bool holdsGame = false;
    for (const fs::directory_entry& entry : EntriesOf(folder)) {
      std::error_code error;
      if (entry.is_directory(error)) {
        below.push_back(entry.path());
      } else if (!holdsGame && IsGameFileName(entry.path().filename()) &&
                 entry.is_regular_file(error)) {
        holdsGame = true;
      }
    }
    if (holdsGame) {
      if (fs::path resolved = Resolved(folder);
          !resolved.empty() && FSeen.insert(resolved).second) {
        FFound.push_back(std::move(resolved));
      }
    }
    if (depth == 0) return;
    for (const fs::path& next : below) Walk(next, depth - 1);
  }

  std::vector<fs::path> FFound;
  std::set<fs::path> FSeen;
  std::size_t FVisited = 0;
};

char AsciiLower(fs::path::value_type c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
}

}  // namespace

bool IsGameFileName(const fs::path& name) {
  const fs::path::string_type& native = name.native();
  constexpr std::string_view game = "kvz.exe";
  return native.size() == game.size() &&
         std::equal(native.begin(), native.end(), game.begin(), [](fs::path::value_type c, char g) {
           return static_cast<unsigned>(c) < 0x80 && AsciiLower(c) == g;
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

std::vector<fs::path> FindSteamLibraries(const std::vector<fs::path>& steamRoots) {
  std::vector<fs::path> libraries;
  std::set<fs::path> seen;
  const auto add = [&](const fs::path& folder) {
    if (fs::path resolved = Resolved(folder); !resolved.empty() && seen.insert(resolved).second) {
      libraries.push_back(std::move(resolved));
    }
  };
  for (const fs::path& root : steamRoots) {
    if (Resolved(root).empty()) continue;
    add(root);
    // Steam keeps the list in steamapps/; older clients kept it in config/ as well.
    for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
      for (const std::string& path : LibraryPathsIn(ReadFileStart(root / list, MaxListBytes + 1))) {
        add(PathFromUtf8(path));
      }
    }
  }
  return libraries;
}

std::vector<fs::path> FindGameFolders(const TGameSearch& search) {
  TGameCollector collector;
  for (const fs::path& library : FindSteamLibraries(search.SteamRoots)) {
    collector.Search(library / "steamapps" / "common", SearchDepth);
  }
  for (const fs::path& folder : search.GameDirs) collector.Search(folder, SearchDepth);
  return collector.Take();
}

std::vector<fs::path> SplitFolderList(fs::path::string_type list, fs::path::value_type separator) {
  std::vector<fs::path> folders;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == fs::path::string_type::npos) end = list.size();
    if (end > start) folders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}
