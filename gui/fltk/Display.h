#pragma once
// The X display the program draws on, and the resolution the desktop asks fonts and windows to
// be drawn at. Forms are designed at DesignDpi; the GUI scales them by DisplayDpi() / DesignDpi
// (rounded to a whole factor, fltk/classic/ClassicLook.h).

inline constexpr double DesignDpi = 96.0;

// Xft.dpi from the X server's resource database (which desktops set from their scaling
// setting) as it is now, or DesignDpi when it is missing or not a positive number. Needs the
// open display.
double DisplayDpi();

// From now on calls changed(DisplayDpi()) from the event loop whenever the desktop rewrites the
// resource database (as it does when its scale is changed). Needs the open display.
void WatchDisplayDpi(void (*changed)(double dpi));

// Connects to $DISPLAY once; without a display there is nothing to show, and FLTK says so on
// stderr and ends the process.
void OpenDisplay();
