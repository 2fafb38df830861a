#pragma once
// How the window manager is to frame a window, told before it first manages the window: window
// managers read these hints when a window is mapped, and some never look again.

#include <FL/Fl_Window.H>

enum class TWindowFrame {
  FixedMain,  // title bar with system menu, minimize and close; no maximize, no resizing
  Dialog,     // a box owned by another window: close only, kept above its owner
};

// Shows window (mapping it if it is new) with the frame's hints in place before the window
// manager can look at it. owner is the window a Dialog belongs to (may be nullptr).
void ShowFramed(Fl_Window& window, TWindowFrame frame, Fl_Window* owner = nullptr);
