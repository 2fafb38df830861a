/*
 * Hands over the arguments without the program's name and writes text straight to the standard
 * descriptors.
 */
#include "Platform.h"

#include <unistd.h>

#include <cerrno>

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool WriteStream(TStream stream, std::string_view text) {
  const int fd = stream == TStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // write may take only part: if 3 of 10 bytes went out, the loop goes on with the other 7.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A terminal outlives the program; nothing to keep open.
void KeepOwnConsoleOpen() {}
