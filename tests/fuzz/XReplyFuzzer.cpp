// Any bytes an X server may send the portable dornvex-cli's X protocol reader (cli/xproto): the
// greeting, then the replies to its RandR requests. A server in this process listens on an
// abstract socket as a display, answers the real reader's connection with the input, and hangs
// up; the reader gives a resolution or says why not: no crash, no exception, no hang.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Platform.h"
#include "posix/UniqueFd.h"

namespace {

TUniqueFd Listener;

// A display number of this process's own, on an abstract socket: nothing on disk.
void Listen() {
  for (int number = 50000 + ::getpid() % 40000;; ++number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    TUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) std::abort();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      if (::listen(fd.Get(), 1) != 0) std::abort();
      Listener = std::move(fd);
      ::setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
      return;
    }
  }
}

// One connection: the input as everything the server says, then no more; what the reader sends
// is taken until it hangs up, so that its requests never meet a closed connection.
void Serve(const std::uint8_t* data, std::size_t size) {
  const TUniqueFd client(::accept4(Listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!client.Valid()) std::abort();
  while (size > 0) {
    const ssize_t sent = ::send(client.Get(), data, size, MSG_NOSIGNAL);
    if (sent <= 0) return;  // the reader has hung up
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  if (::shutdown(client.Get(), SHUT_WR) != 0) return;
  char request[4096];
  while (::recv(client.Get(), request, sizeof request, 0) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("XAUTHORITY", "/dev/null", 1);  // no cookie: the greeting is the server's to refuse
  Listen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::thread server(Serve, data, size);
  const TNativeResolution native = NativeResolution();
  server.join();
  if (native.Resolution) {
    if (native.Resolution->Width == 0 || native.Resolution->Height == 0) std::abort();
    if (!native.Why.empty()) std::abort();
  } else if (native.Why.empty()) {
    std::abort();
  }
  return 0;
}
