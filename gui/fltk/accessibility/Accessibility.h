#pragma once
// The program's windows as a screen reader reads them: ATK objects for the application, each
// window, its controls and the message box, handed to AT-SPI through ATK's bridge, with GLib's
// main context served from FLTK's event loop on the one thread.
//
// Only when the desktop says an assistive technology is enabled (BusStatus.h) and the
// libraries load (AtkLibraries.h); otherwise nothing is loaded, connected or watched, and
// nothing is said.

#include <string>

// After the main window is shown, before the event loop runs. applicationName: what the bus
// lists the program as.
void StartAccessibility(const std::string& applicationName);
// After the event loop, while the windows still exist: every object the bridge holds becomes
// defunct.
void StopAccessibility();
