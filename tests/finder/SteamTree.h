#pragma once
// Steam installations and game folders laid out on disk for the finder's tests, inside a
// TTempDir.

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace steamtree {

namespace fs = std::filesystem;

// A game's folder holding its executable under the given name.
inline fs::path Game(const fs::path& folder, const char* name = "kvz.exe") {
  fs::create_directories(folder);
  WriteFile(folder / name, {'M', 'Z'});
  return folder;
}

inline std::string Quoted(const fs::path& path) {
  std::string text = "\"";
  for (const char8_t c : path.u8string()) {
    if (c == '\\' || c == '"') text += '\\';
    text += static_cast<char>(c);
  }
  return text + "\"";
}

// libraryfolders.vdf as the Steam client writes it today, naming the given libraries.
inline std::string LibraryList(const std::vector<fs::path>& libraries) {
  std::string text = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    text +=
        "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t" + Quoted(libraries[i]) +
        "\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"8149530432245640706\"\n"
        "\t\t\"totalsize\"\t\t\"0\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"0\"\n\t\t}\n\t}\n";
  }
  return text + "}\n";
}

inline void WriteText(const fs::path& name, const std::string& text) {
  fs::create_directories(name.parent_path());
  WriteFile(name, TBytes(text.begin(), text.end()));
}

// A Steam installation at root whose steamapps/libraryfolders.vdf holds text.
inline fs::path Steam(const fs::path& root, const std::string& list) {
  fs::create_directories(root / "steamapps" / "common");
  WriteText(root / "steamapps" / "libraryfolders.vdf", list);
  return root;
}

inline fs::path Common(const fs::path& library) {
  return library / "steamapps" / "common";
}

// A name as the finder takes and gives it: UTF-8.
inline std::string U8(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

inline std::vector<std::string> Names(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const fs::path& path : paths) names.push_back(U8(path));
  return names;
}

// The folders as the finder gives them: links resolved.
inline std::vector<std::string> Resolved(const std::vector<fs::path>& folders) {
  std::vector<std::string> resolved;
  for (const fs::path& folder : folders) resolved.push_back(U8(fs::canonical(folder)));
  return resolved;
}

// A link, or false where the system refuses links (Windows without the privilege).
inline bool Link(const fs::path& target, const fs::path& link) {
  std::error_code error;
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(target, link, error);
  return !error;
}

}  // namespace steamtree
