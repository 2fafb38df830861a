#include "Platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool WriteStream(TStream stream, std::string_view text) {
  const int fd = stream == TStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool ChangeFolder(const std::string& folder, std::string& why) {
  if (::chdir(folder.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

std::string CurrentFolder() {
  const std::unique_ptr<char, decltype(&std::free)> name(::getcwd(nullptr, 0), &std::free);
  // Only a folder removed from under us has no name; say where we are as the shell would.
  return name ? std::string(name.get()) : std::string(".");
}
