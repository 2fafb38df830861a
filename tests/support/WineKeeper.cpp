// Waits, hidden, until the Wine session ends, so Wine keeps its services running between the
// test programs instead of starting them again for each one.
//
// It keeps a hidden window, which makes it one of the desktop's users: Wine ends the desktop
// process (explorer.exe /desktop) a moment after its last user goes, which happens while only
// console programs run (dornvex-cli.exe). The next program that shows a window would start the
// desktop again and hand it its own output pipe, and the test runner would wait for that pipe to
// close until the test timed out, long after the test had passed. The messages are pumped so
// that a program broadcasting to every top-level window is not kept waiting by this one.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
