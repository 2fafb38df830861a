// Where Steam keeps itself on Windows (the folder its installer records in the registry for the
// current user), and the PATH-style folder list.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>

#include "GameFinder.h"
#include "WideText.h"

namespace {

std::string SteamPathFromRegistry() {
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
  return Utf8Name(path).value_or("");
}

std::string FromEnvironment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? Utf8Name(value).value_or("") : "";
}

}  // namespace

TGameSearch PlatformGameSearch() {
  TGameSearch search;
  if (std::string steam = SteamPathFromRegistry(); !steam.empty()) {
    search.SteamRoots.push_back(std::move(steam));
  }
  // Where the installer puts Steam unless told otherwise, for a registry that lost the value.
  if (std::string programs = FromEnvironment(L"ProgramFiles(x86)"); !programs.empty()) {
    search.SteamRoots.push_back(programs + "\\Steam");
  }
  search.GameDirs = SplitFolderList(FromEnvironment(L"DORNVEX_GAME_DIRS"), ';');
  return search;
}
