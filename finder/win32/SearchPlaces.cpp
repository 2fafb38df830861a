// Where Steam keeps itself on Windows (the folder its installer records in the registry for the
// current user), the PATH-style folder list, and the folders and files the finder reads, by
// their UTF-16 names.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "GameFinder.h"
#include "PlatformFiles.h"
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

// A handle of the system's, closed with the object by the function that goes with its kind.
template <BOOL(WINAPI* Close)(HANDLE)>
class TOwnedHandle {
 public:
  explicit TOwnedHandle(HANDLE handle) : FHandle(handle) {}
  ~TOwnedHandle() {
    if (FHandle != INVALID_HANDLE_VALUE) Close(FHandle);
  }
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;
  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

using TFindHandle = TOwnedHandle<FindClose>;
using TFileHandle = TOwnedHandle<CloseHandle>;

// The final name the system gives an open folder, in its DOS spelling ("C:\Games", or
// "\\server\share\Games"), without the "\\?\" that lifts the length limit.
std::optional<std::wstring> FinalName(HANDLE folder) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(folder, name.data(), static_cast<DWORD>(name.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length);  // the size needed, its terminating zero included
  }
  constexpr std::wstring_view unc = L"\\\\?\\UNC\\", local = L"\\\\?\\";
  if (name.starts_with(unc)) return L"\\\\" + name.substr(unc.size());
  if (name.starts_with(local)) return name.substr(local.size());
  return name;
}

}  // namespace

std::vector<TFolderEntry> FolderEntries(const std::string& folder) {
  std::vector<TFolderEntry> entries;
  const auto wide = WideName(folder);
  if (!wide || wide->empty()) return entries;
  WIN32_FIND_DATAW found;
  const TFindHandle search(FindFirstFileExW((*wide + L"\\*").c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, 0));
  if (search.Get() == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    auto utf8 = Utf8Name(name);
    if (!utf8) continue;
    // A link to a folder carries the folder attribute itself.
    const bool folderEntry = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool device = found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE;
    entries.push_back({std::move(*utf8), folderEntry ? TFolderEntry::TKind::Folder
                                         : device    ? TFolderEntry::TKind::Other
                                                     : TFolderEntry::TKind::File});
  } while (FindNextFileW(search.Get(), &found));
  return entries;
}

std::string ResolvedFolder(const std::string& folder) {
  const auto wide = WideName(folder);
  if (!wide || wide->empty()) return {};
  // Backup semantics open a folder; no access asked, so no right is needed beyond seeing it.
  const TFileHandle handle(
      CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle.Get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle.Get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};
  }
  const auto name = FinalName(handle.Get());
  return name ? Utf8Name(*name).value_or("") : "";
}

std::FILE* OpenFileForReading(const std::string& name) {
  const auto wide = WideName(name);
  return wide && !wide->empty() ? _wfopen(wide->c_str(), L"rb") : nullptr;
}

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
