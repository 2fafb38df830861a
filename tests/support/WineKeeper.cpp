// Waits, hidden, until the Wine session ends, so Wine keeps its services running between the
// test programs instead of starting them again for each one.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Sleep(INFINITE);
  return 0;
}
