// Prints the message boxes other programs of the Wine session show, one line each:
//   caption <TAB> text <TAB> icon|no icon <TAB> owner's caption
// so a test driving a program from outside can read what a box says, which is drawn text to
// the X server. Texts are UTF-8, tabs and line breaks in them escaped.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  std::string escaped;
  for (const char c : narrow) {
    if (c == '\t')
      escaped += "\\t";
    else if (c == '\n')
      escaped += "\\n";
    else if (c != '\r')
      escaped += c;
  }
  return escaped;
}

std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  // Sent, so the other process answers from the control itself.
  SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  return Utf8(text);
}

BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  // The icon control is there in every box; only an error box gives it an icon.
  DWORD_PTR icon = 0;
  if (lstrcmpiW(name, L"Static") == 0 &&
      (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
      SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon) && icon) {
    *reinterpret_cast<bool*>(found) = true;
  }
  return TRUE;
}

BOOL CALLBACK PrintBox(HWND window, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (lstrcmpW(name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  bool icon = false;
  EnumChildWindows(window, FindIcon, reinterpret_cast<LPARAM>(&icon));
  HWND owner = GetWindow(window, GW_OWNER);
  std::printf("%s\t%s\t%s\t%s\n", TextOf(window).c_str(),
              TextOf(GetDlgItem(window, 0xFFFF)).c_str(), icon ? "icon" : "no icon",
              owner ? TextOf(owner).c_str() : "");
  return TRUE;
}

}  // namespace

int main() {
  EnumWindows(PrintBox, 0);
  return 0;
}
