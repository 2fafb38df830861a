#pragma once
// What `launch` needs of the system beyond Platform.h: going back to the folder it was started
// in, and starting the game's command. posix/ or win32/, as CMake picks.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Output.h"

// The folder the program was started in, kept as the folder itself (not its name, which may be
// gone or renamed meanwhile), so the game's command runs where it was started whatever folder
// the patch worked in.
class TStartFolder {
 public:
  TStartFolder();
  ~TStartFolder();
  TStartFolder(const TStartFolder&) = delete;
  TStartFolder& operator=(const TStartFolder&) = delete;
  // Makes it the current folder again; on failure, why.
  bool Return(std::string& why);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// A variable of the environment, as UTF-8; nothing when it is not set or is empty.
std::optional<std::string> EnvironmentValue(const char* name);

// The characters that end a folder's part of a file name on this platform.
extern const std::string_view FolderSeparators;

// Runs command (its first word the program, found as a shell finds it) with the same
// environment, folder and standard streams. POSIX: in place of this program, so nothing of
// dornvex-cli is left and every signal reaches the game; returns only when it cannot be run.
// Windows: as a child, waited for. Returns the game's exit status, or 127 (not found) or 126
// (found but not runnable) with a line on err naming it, as a shell does.
int RunGame(const std::vector<std::string>& command, TOutput& err);
