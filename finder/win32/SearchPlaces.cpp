// Where Steam keeps itself on Windows (the folder its installer records in the registry for the
// current user), the PATH-style folder list, and files read by their UTF-16 names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>

#include "GameFinder.h"
#include "PlatformFiles.h"

namespace fs = std::filesystem;

namespace {

fs::path SteamPathFromRegistry() {
  const wchar_t* key = L"Software\\Valve\\Steam";
  const wchar_t* value = L"SteamPath";
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return {};
  }
  std::wstring path(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, path.data(), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  path.resize(wcsnlen(path.c_str(), path.size()));
  return path;
}

fs::path FromEnvironment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? fs::path(value) : fs::path();
}

}  // namespace

std::string ReadFileStart(const fs::path& name, std::size_t limit) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(_wfopen(name.c_str(), L"rb"),
                                                             &std::fclose);
  if (!file) return {};
  std::string text(limit, '\0');
  text.resize(std::fread(text.data(), 1, limit, file.get()));
  return text;
}

TGameSearch PlatformGameSearch() {
  TGameSearch search;
  if (fs::path steam = SteamPathFromRegistry(); !steam.empty()) search.SteamRoots.push_back(steam);
  // Where the installer puts Steam unless told otherwise, for a registry that lost the value.
  if (fs::path programs = FromEnvironment(L"ProgramFiles(x86)"); !programs.empty()) {
    search.SteamRoots.push_back(programs / L"Steam");
  }
  search.GameDirs = SplitFolderList(FromEnvironment(L"DORNVEX_GAME_DIRS").native(), L';');
  return search;
}
