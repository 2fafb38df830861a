#pragma once
// The classic message box: a modal window centred on the screen (fl_message would open under
// the mouse and always show an icon), with the caption, the text (shown as it is, several
// lines if it has line breaks or is too wide), an optional stop icon and one "OK" button
// holding the focus. Enter, Space, Esc and the window manager's close all dismiss it; the call
// returns then. Ctrl+C copies what it says to the clipboard, as the system's box does.

#include <string>
#include <vector>

#include "core/BoxIcon.h"

class Fl_Widget;
class Fl_Window;

void RunMessageDialog(const std::string& caption, const std::string& text, TBoxIcon icon);

// A box while it is open, as a screen reader is told of it.
struct TOpenDialog {
  const std::string& Caption;
  const std::string& Text;
  TBoxIcon Icon;
  Fl_Window& Window;
  Fl_Widget& Ok;
};
// From now on, changed(&box) is called once a box is shown with OK focused, and
// changed(nullptr) as it closes, before its window goes. One watcher; nullptr: none.
void WatchMessageDialogs(void (*changed)(const TOpenDialog* open));

// The laid-out text, split at line breaks and wrapped at blanks to fit maxWidth (design pixels)
// in the message font; a word wider than that keeps a line of its own. Needs the X display.
std::vector<std::string> WrapMessageText(const std::string& text, int maxWidth);
