#pragma once
// The classic message box: a modal window centred on the screen (fl_message would open under
// the mouse and always show an icon), with the caption, the text (shown as it is, several
// lines if it has line breaks or is too wide), an optional stop icon and one "OK" button
// holding the focus. Enter, Space, Esc and the window manager's close all dismiss it; the call
// returns then. Ctrl+C copies what it says to the clipboard, as the system's box does.

#include <string>
#include <vector>

class Fl_Widget;
class Fl_Window;

// Not "None": Xlib, which FLTK's headers pull in, defines that as a macro.
enum class TDialogIcon { NoIcon, Stop };

void RunMessageDialog(const std::string& caption, const std::string& text, TDialogIcon icon);

// A box while it is open, as a screen reader is told of it.
struct TOpenDialog {
  const std::string& Caption;
  const std::string& Text;
  TDialogIcon Icon;
  Fl_Window& Window;
  Fl_Widget& Ok;
};
// From now on, changed(&box) is called once a box is shown with OK focused, and
// changed(nullptr) as it closes, before its window goes. One watcher; nullptr: none.
void WatchMessageDialogs(void (*changed)(const TOpenDialog* open));

// The laid-out text, split at line breaks and wrapped at blanks to fit maxWidth (design pixels)
// in the message font; a word wider than that keeps a line of its own. Needs the X display.
std::vector<std::string> WrapMessageText(const std::string& text, int maxWidth);
