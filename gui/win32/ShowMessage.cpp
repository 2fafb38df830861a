#include "ShowMessage.h"

#include "win32/Win32Backend.h"

void ShowMessage(const std::string& text) {
  ShowBox(text, 0);
}
