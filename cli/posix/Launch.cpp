/*
 * Remembers the folder the program started in as an open descriptor, so that Return can go back
 * there, and runs the game by replacing this process with it. RunGame therefore returns only when
 * that fails.
 */
#include "Launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

struct TStartFolder::TState {
  int Fd = -1;  // O_PATH: kept even where the folder may be entered but not read
};

TStartFolder::TStartFolder() : FState(std::make_unique<TState>()) {
  // O_CLOEXEC keeps this descriptor from being passed on to the game.
  FState->Fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

TStartFolder::~TStartFolder() {
  if (FState->Fd >= 0) ::close(FState->Fd);
}

bool TStartFolder::Return(std::string& why) {
  if (FState->Fd < 0) {
    why = "the folder it was started in could not be kept";
    return false;
  }
  if (::fchdir(FState->Fd) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

// A variable set to nothing counts as not set.
std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

const std::string_view FolderSeparators = "/";

int RunGame(const std::vector<std::string>& command, TOutput& err) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // What is still buffered would be lost with this program's image.
  err.Flush();
  ::execvp(argv[0], argv.data());
  // Saved at once, since writing the message may change errno.
  const int reason = errno;
  const bool missing = reason == ENOENT || reason == ENOTDIR;
  err << "dornvex-cli: cannot run '" << command[0] << "': "
      << (missing && command[0].find('/') == std::string::npos ? "command not found"
                                                               : std::strerror(reason))
      << '\n';
  // The statuses shells use: 127 for a command not found, 126 for one found that cannot be run.
  return missing ? 127 : 126;
}
