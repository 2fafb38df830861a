#pragma once
// Text is UTF-8 inside the program and UTF-16 at the Win32 boundary.

#include <string>
#include <string_view>

std::wstring Utf16(std::string_view text);  // bytes that are no UTF-8 become U+FFFD
std::string Utf8(std::wstring_view text);
