// Prints where a top-level window's client area lies on the screen, as "x y width height", for
// the visible window with the given caption (and window class, when given: "#32770" for the
// system's message boxes); exit status 1 when there is none. Under Wine without a virtual
// desktop, screen coordinates are the X root window's.
//
//   client_rect.exe CAPTION [CLASS]
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  HWND window = FindWindowA(argc == 3 ? argv[2] : nullptr, argv[1]);
  if (!window || !IsWindowVisible(window)) return 1;
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
  return 0;
}
