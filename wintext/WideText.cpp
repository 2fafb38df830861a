/*
 * Converts between UTF-8 and UTF-16 with two Win32 calls each way: one measures, one fills a
 * string of that size. The flags decide how strict a conversion is. Display text passes 0 and
 * falls back to an empty string on failure, while names pass the flag that rejects invalid input
 * and hand the failure on.
 */
#include "WideText.h"

#include <windows.h>

namespace {

std::optional<std::wstring> ToUtf16(std::string_view text, DWORD flags) {
  // Win32 fails on a zero length, so without this an empty text would count as an error.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), length);
  return wide;
}

std::optional<std::string> ToUtf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::wstring Utf16(std::string_view text) {
  return ToUtf16(text, 0).value_or(std::wstring());
}

std::string Utf8(std::wstring_view text) {
  return ToUtf8(text, 0).value_or(std::string());
}

std::optional<std::wstring> WideName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  return ToUtf16(name, MB_ERR_INVALID_CHARS);
}

std::optional<std::string> Utf8Name(std::wstring_view name) {
  if (name.find(L'\0') != std::wstring_view::npos) return std::nullopt;
  return ToUtf8(name, WC_ERR_INVALID_CHARS);
}
