/*
 * Forwards the text to ShowBox, with 0 as the second argument.
 */
#include "dornvex/gui/Dialogs.h"

#include "win32/Win32Backend.h"

void ShowMessage(const std::string& text) {
  ShowBox(text, 0);
}
