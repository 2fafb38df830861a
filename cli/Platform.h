#pragma once
// What dornvex-cli alone asks of the system it runs on: its arguments, its output streams and the
// display's size (folders are the file layer's, fileio/Folders.h). Text is UTF-8 on every side
// of this line; each platform converts at its own boundary. CMake builds one implementation:
// posix/ with x11/ for the display, or win32/.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ResolutionTable.h"

// The arguments after the program's name, as UTF-8 (Windows: from the UTF-16 command line, so
// names outside the ANSI code page arrive whole).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Called as the program ends: on Windows, when the program has a console window of its own (it
// was double-clicked), waits for a key so that what it said can be read before the window goes.
void KeepOwnConsoleOpen();

enum class TStream { Output, Error };

// Writes all of text to standard output or standard error: UTF-8 bytes to a file or pipe (a
// Windows console gets the same text as UTF-16). False when not all of it could be written.
bool WriteStream(TStream stream, std::string_view text);

// The resolution of the display the user sits at; without one, Why says what is missing.
struct TNativeResolution {
  std::optional<TResolution> Resolution;
  std::string Why;
};
TNativeResolution NativeResolution();
