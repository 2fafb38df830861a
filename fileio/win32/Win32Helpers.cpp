/*
 * Reads facts about the process and its files from Windows, or from Wine where that runs it. A
 * failed call gives nullopt, except in the administrator check, which answers true. The two Wine
 * lookups find their export by name once and keep the result in a function-local static.
 */
#include "Win32Helpers.h"

std::optional<std::vector<BYTE>> CallerSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  const TUniqueHandle token(raw);
  DWORD size = 0;
  // With no buffer this call has to fail, leaving the needed size; any other outcome ends the
  // attempt.
  if (GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return std::nullopt;
  }
  std::vector<BYTE> user(size);
  if (!GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) return std::nullopt;
  // Points into `user`, so the SID is copied out before that buffer goes.
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  std::vector<BYTE> copy(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return std::nullopt;
  return copy;
}

bool CallerIsAdministrator() {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  BOOL member = FALSE;
  // Where it cannot be told, the caller counts as one: the rules then ask more of links.
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
      !CheckTokenMembership(nullptr, administrators, &member)) {
    return true;
  }
  // Only an enabled group counts: an administrator running unelevated under UAC gets false.
  return member != FALSE;
}

bool UnderWine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

std::optional<std::string> UnixName(const std::wstring& name) {
  using TUnixName = char*(CDECL*)(LPCWSTR);
  static const auto unixName = [] {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 ? reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
                          GetProcAddress(kernel32, "wine_get_unix_file_name")))
                    : nullptr;
  }();
  if (!unixName) return std::nullopt;
  char* found = unixName(name.c_str());
  if (!found) return std::nullopt;
  std::string result(found);
  // Wine allocates it from the process heap; if it cannot be given back, only memory is lost.
  static_cast<void>(HeapFree(GetProcessHeap(), 0, found));
  return result;
}

// For a path of 300 characters the first call, given 260, returns 301; the second, given 301,
// returns 300.
std::optional<std::wstring> FinalPath(HANDLE handle) {
  return GrowingText([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
}
