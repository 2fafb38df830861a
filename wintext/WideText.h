#pragma once
// Text is UTF-8 inside the programs and UTF-16 at the Win32 boundary. Two kinds of conversion:
// text shown to a person may lose what has no form on the other side (it becomes U+FFFD); a
// file or folder name may not, as a changed name would name another file, or none.

#include <optional>
#include <string>
#include <string_view>

std::wstring Utf16(std::string_view text);  // bytes that are no UTF-8 become U+FFFD
std::string Utf8(std::wstring_view text);   // a lone surrogate becomes U+FFFD

// The name exactly, or nothing: text that is not UTF-8, or holds a NUL that would cut the name
// short, names no file.
std::optional<std::wstring> WideName(std::string_view name);
// A system name exactly, or nothing where it holds a lone surrogate (no UTF-8 form).
std::optional<std::string> Utf8Name(std::wstring_view name);
