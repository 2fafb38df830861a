// Folders and small files through kernel32, by their UTF-16 names: a folder is opened once, and
// its identity taken and its entries read through that handle.
#include "Folders.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string_view>
#include <utility>

#include "WideText.h"
#include "Win32Helpers.h"

namespace {

// A folder opened to be listed or looked at; backup semantics are what open a folder at all.
TUniqueHandle OpenFolder(const std::wstring& name, DWORD access) {
  return TUniqueHandle(CreateFileW(name.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A file ID of 0 is what a file system without IDs reports (Wine for a device): no identity.
std::optional<TFileIdentity> IdentityOf(DWORD volume, std::uint64_t index) {
  if (index == 0) return std::nullopt;
  return TFileIdentity{volume, index};
}

std::optional<TFileIdentity> IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return IdentityOf(info.dwVolumeSerialNumber,
                    static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
}

// What a link or junction in a listing leads to: opened, which follows it.
TFolderEntry FollowedLink(std::string name, const std::wstring& path) {
  TFolderEntry entry{.Name = std::move(name), .Kind = TFolderEntry::TKind::Other, .Identity = {}};
  const TUniqueHandle target = OpenFolder(path, 0);
  BY_HANDLE_FILE_INFORMATION info;
  if (!target.Valid() || !GetFileInformationByHandle(target.Get(), &info)) return entry;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    entry.Kind = TFolderEntry::TKind::Folder;
    entry.Identity = IdentityOf(info);
  } else if (GetFileType(target.Get()) == FILE_TYPE_DISK) {
    entry.Kind = TFolderEntry::TKind::File;
  }
  return entry;
}

// The final name the system gives an open folder, in its DOS spelling ("C:\Games", or
// "\\server\share\Games"), without the "\\?\" that lifts the length limit.
std::optional<std::wstring> FinalName(HANDLE folder) {
  auto name = FinalPath(folder);
  if (!name) return std::nullopt;
  constexpr std::wstring_view unc = L"\\\\?\\UNC\\", local = L"\\\\?\\";
  if (name->starts_with(unc)) return L"\\\\" + name->substr(unc.size());
  if (name->starts_with(local)) return name->substr(local.size());
  return name;
}

// The system's text for an error code, without its closing full stop and line break.
std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const TLocalMemory<wchar_t> owner(text);
  if (length == 0) return "error " + std::to_string(code);
  std::wstring_view message(text, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.remove_suffix(1);
  }
  return Utf8(message);
}

}  // namespace

struct TFolderReader::TState {
  TUniqueHandle Folder;
  BY_HANDLE_FILE_INFORMATION Own;
  std::wstring Prefix;  // the folder's name, with the separator its entries' names follow
};

TFolderReader::TFolderReader(const std::string& folder) {
  const auto wide = WideName(folder);
  if (!wide || wide->empty()) return;
  TUniqueHandle handle = OpenFolder(*wide, FILE_LIST_DIRECTORY);
  BY_HANDLE_FILE_INFORMATION own;
  if (!handle.Valid() || !GetFileInformationByHandle(handle.Get(), &own) ||
      !(own.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return;
  }
  const bool separated = wide->back() == L'\\' || wide->back() == L'/';
  FState.reset(new TState{std::move(handle), own, *wide + (separated ? L"" : L"\\")});
}

TFolderReader::~TFolderReader() = default;
TFolderReader::TFolderReader(TFolderReader&&) noexcept = default;
TFolderReader& TFolderReader::operator=(TFolderReader&&) noexcept = default;

std::optional<TFileIdentity> TFolderReader::Identity() const {
  if (!FState) return std::nullopt;
  return IdentityOf(FState->Own);
}

// The listing with each entry's file ID, read through the open folder in blocks.
TFolderListing TFolderReader::Read(std::size_t maxEntries) {
  TFolderListing result;
  if (!FState) return result;
  alignas(FILE_ID_BOTH_DIR_INFO) unsigned char block[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(FState->Folder.Get(), request, block, sizeof block)) {
    request = FileIdBothDirectoryInfo;
    for (const unsigned char* at = block;;) {
      const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring_view name(found->FileName, found->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        if (result.Entries.size() == maxEntries) {
          result.Cut = true;
          return result;
        }
        if (auto utf8 = Utf8Name(name)) {
          const DWORD attributes = found->FileAttributes;
          if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            result.Entries.push_back(
                FollowedLink(std::move(*utf8), FState->Prefix + std::wstring(name)));
          } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            result.Entries.push_back(
                {std::move(*utf8), TFolderEntry::TKind::Folder,
                 IdentityOf(FState->Own.dwVolumeSerialNumber,
                            static_cast<std::uint64_t>(found->FileId.QuadPart))});
          } else {
            result.Entries.push_back({std::move(*utf8),
                                      attributes & FILE_ATTRIBUTE_DEVICE
                                          ? TFolderEntry::TKind::Other
                                          : TFolderEntry::TKind::File,
                                      {}});
          }
        }
      }
      if (found->NextEntryOffset == 0) break;
      at += found->NextEntryOffset;
    }
  }
  return result;
}

std::string ResolvedFolder(const std::string& folder) {
  const auto wide = WideName(folder);
  if (!wide || wide->empty()) return {};
  // No access asked, so no right is needed beyond seeing it.
  const TUniqueHandle handle = OpenFolder(*wide, 0);
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.Valid() || !GetFileInformationByHandle(handle.Get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};
  }
  const auto name = FinalName(handle.Get());
  return name ? Utf8Name(*name).value_or("") : "";
}

std::optional<std::string> ReadSmallFile(const std::string& name, std::size_t maxBytes) {
  const auto wide = WideName(name);
  if (!wide || wide->empty()) return std::nullopt;
  // A device or a pipe is not opened at all; what takes the file's place afterwards is told by
  // the open handle.
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    return std::nullopt;
  }
  const TUniqueHandle file(CreateFileW(wide->c_str(), GENERIC_READ, ShareAll, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.Valid() || GetFileType(file.Get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.Get(), &info) ||
      info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return std::nullopt;
  }
  const std::uint64_t size =
      static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  if (size > maxBytes) return std::nullopt;
  // One byte beyond the limit tells a file that grew since it was looked at.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) text.resize(got + std::min(got, maxBytes - got + 1));
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - got, 1 << 20));
    if (!ReadFile(file.Get(), text.data() + got, want, &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    got += read;
    if (got > maxBytes) return std::nullopt;
  }
  text.resize(got);
  return text;
}

std::string CurrentFolder() {
  const auto name =
      GrowingText([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
  return name ? Utf8(*name) : ".";
}

bool ChangeFolder(const std::string& folder, std::string& why) {
  if (SetCurrentDirectoryW(Utf16(folder).c_str())) return true;
  why = ErrorText(GetLastError());
  return false;
}
