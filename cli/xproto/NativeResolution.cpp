// The display's resolution asked of the X server over its socket, in the X protocol itself: the
// primary output's mode through RandR 1.3, else the screen's size. The portable dornvex-cli is a
// static program, which cannot load the system's X libraries (they would bring a second C
// library into the process); speaking the few requests it needs, it runs on any system, old
// glibc or none, and asks a local display (a Unix socket, or TCP on this machine as an SSH
// forwarding offers it) with the MIT-MAGIC-COOKIE-1 of the user's Xauthority file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Folders.h"
#include "Platform.h"

namespace {

// A socket, closed with its owner.
class TUniqueFd {
 public:
  explicit TUniqueFd(int fd = -1) : FFd(fd) {}
  TUniqueFd(TUniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TUniqueFd& operator=(TUniqueFd&& other) noexcept {
    if (this != &other) {
      if (FFd >= 0) ::close(FFd);
      FFd = std::exchange(other.FFd, -1);
    }
    return *this;
  }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  ~TUniqueFd() {
    if (FFd >= 0) ::close(FFd);
  }
  bool Valid() const { return FFd >= 0; }
  int Get() const { return FFd; }

 private:
  int FFd;
};

using TBytes = std::vector<std::uint8_t>;

// What went wrong, as a phrase for the message "the X display ':0' cannot be opened: ...".
struct EXFailure {
  std::string Why;
};

// DISPLAY split: [host]:number[.screen]; an empty host or "unix" is this machine's socket.
struct TDisplayName {
  std::string Host;
  std::string Number;
  int Screen = 0;
};

std::optional<TDisplayName> ParseDisplay(const std::string& name) {
  const std::size_t colon = name.rfind(':');
  if (colon == std::string::npos || colon + 1 == name.size()) return std::nullopt;
  TDisplayName display;
  display.Host = name.substr(0, colon);
  std::string rest = name.substr(colon + 1);
  if (const std::size_t dot = rest.find('.'); dot != std::string::npos) {
    const std::string screen = rest.substr(dot + 1);
    if (screen.empty() || screen.size() > 3 ||
        screen.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    display.Screen = std::atoi(screen.c_str());
    rest.resize(dot);
  }
  if (rest.empty() || rest.size() > 5 ||
      rest.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  display.Number = rest;
  if (display.Host.starts_with('[') && display.Host.ends_with(']')) {
    display.Host = display.Host.substr(1, display.Host.size() - 2);
  }
  return display;
}

bool Connects(int fd, const sockaddr* address, socklen_t length) {
  while (::connect(fd, address, length) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A connection to the X server's local socket: the abstract name first (what servers listen on
// beside the file, reachable even from a sandbox without /tmp), then the file.
TUniqueFd ConnectLocal(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (const bool abstract : {true, false}) {
    TUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) break;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL byte
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + !abstract);
    if (Connects(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length)) return fd;
  }
  throw EXFailure{"no X server listens at " + path};
}

// TCP to a numeric address (an SSH session's forwarded display is localhost:10): a static
// program resolves no host names, which would need the system's name service libraries.
TUniqueFd ConnectTcp(const TDisplayName& display, bool& local) {
  const int port = 6000 + std::atoi(display.Number.c_str());
  const std::string host = display.Host == "localhost" ? "127.0.0.1" : display.Host;
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(static_cast<std::uint16_t>(port));
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(static_cast<std::uint16_t>(port));
  const bool isV4 = ::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1;
  if (!isV4 && ::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) != 1) {
    throw EXFailure{
        "this dornvex-cli asks displays on this computer only, or at a numeric "
        "address (not '" +
        display.Host + "')"};
  }
  local = isV4 ? (ntohl(v4.sin_addr.s_addr) >> 24) == 127 : IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
  TUniqueFd fd(::socket(isV4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const bool connected =
      fd.Valid() && (isV4 ? Connects(fd.Get(), reinterpret_cast<const sockaddr*>(&v4), sizeof v4)
                          : Connects(fd.Get(), reinterpret_cast<const sockaddr*>(&v6), sizeof v6));
  if (!connected)
    throw EXFailure{"no X server listens at " + host + " port " + std::to_string(port)};
  return fd;
}

// The cookie for this display in the user's Xauthority file, as libXau picks it: an entry for
// this machine (or any, "wild") and this display number (or any); none when there is no file.
struct TCookie {
  std::string Name;
  std::string Data;
};

std::optional<TCookie> FindCookie(const std::string& number) {
  std::string file;
  if (const char* set = std::getenv("XAUTHORITY"); set && *set) {
    file = set;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    file = std::string(home) + "/.Xauthority";
  } else {
    return std::nullopt;
  }
  // A real Xauthority file holds a few entries; XAUTHORITY naming a FIFO, a device or a huge
  // file must not keep the program waiting or reading.
  constexpr std::size_t MaxAuthoritySize = 1 << 20;
  const std::string bytes = ReadSmallFile(file, MaxAuthoritySize).value_or(std::string());
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';  // then only "wild" entries match
  constexpr unsigned FamilyLocal = 256, FamilyWild = 65535;
  std::size_t at = 0;
  const auto field = [&](std::string& out) {
    if (at + 2 > bytes.size()) return false;
    const std::size_t length =
        static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
    if (at + 2 + length > bytes.size()) return false;
    out = bytes.substr(at + 2, length);
    at += 2 + length;
    return true;
  };
  while (at + 2 <= bytes.size()) {
    const unsigned family =
        static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
    at += 2;
    std::string address, entryNumber, name, data;
    if (!field(address) || !field(entryNumber) || !field(name) || !field(data)) break;
    const bool here = family == FamilyWild || (family == FamilyLocal && address == host);
    if (here && (entryNumber.empty() || entryNumber == number) && name == "MIT-MAGIC-COOKIE-1") {
      return TCookie{name, data};
    }
  }
  return std::nullopt;
}

std::uint16_t U16(const TBytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::uint32_t U32(const TBytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(U16(bytes, at)) | static_cast<std::uint32_t>(U16(bytes, at + 2))
                                                          << 16;
}

void Put16(TBytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(TBytes& bytes, std::uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

void PutPadded(TBytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.resize(bytes.size() + (4 - text.size() % 4) % 4);
}

// One connection, little-endian, requests sent and answered one at a time.
class TXConnection {
 public:
  explicit TXConnection(TUniqueFd fd) : FFd(std::move(fd)) {}

  void Send(const TBytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent =
          ::send(FFd.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) throw EXFailure{"the X server closed the connection"};
      done += static_cast<std::size_t>(sent);
    }
  }

  TBytes Receive(std::size_t size) {
    TBytes bytes(size);
    std::size_t done = 0;
    while (done < size) {
      // A server that stops answering must not hang the program.
      pollfd wait{FFd.Get(), POLLIN, 0};
      const int ready = ::poll(&wait, 1, 10000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) throw EXFailure{"the X server did not answer within 10 s"};
      const ssize_t got = ::recv(FFd.Get(), bytes.data() + done, size - done, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw EXFailure{"the X server closed the connection"};
      done += static_cast<std::size_t>(got);
    }
    return bytes;
  }

  // The reply to the request just sent, whole; nothing when the server answered with an error.
  std::optional<TBytes> Reply() {
    for (;;) {
      TBytes reply = Receive(32);
      if (reply[0] == 0) return std::nullopt;  // an error for this request
      if (reply[0] != 1) continue;             // an event: none was asked for, but skip it
      const std::size_t extra = std::size_t{U32(reply, 4)} * 4;
      if (extra > (std::size_t{1} << 24)) throw EXFailure{"the X server's answer is too long"};
      const TBytes rest = Receive(extra);
      reply.insert(reply.end(), rest.begin(), rest.end());
      return reply;
    }
  }

  std::optional<TBytes> Request(const TBytes& request) {
    Send(request);
    return Reply();
  }

 private:
  TUniqueFd FFd;
};

// A request's four-byte header, its length in words filled in by Finish.
TBytes Start(std::uint8_t opcode, std::uint8_t data) {
  return TBytes{opcode, data, 0, 0};
}

TBytes Finish(TBytes request) {
  const std::size_t words = request.size() / 4;
  request[2] = static_cast<std::uint8_t>(words);
  request[3] = static_cast<std::uint8_t>(words >> 8);
  return request;
}

struct TScreen {
  std::uint32_t Root;
  TResolution Size;
};

// Opens the connection and reads the chosen screen's root window and size from the server's
// greeting.
TScreen Handshake(TXConnection& x, const TDisplayName& display, bool local) {
  const std::optional<TCookie> cookie = local ? FindCookie(display.Number) : std::nullopt;
  TBytes hello{'l', 0};
  Put16(hello, 11);  // protocol 11.0
  Put16(hello, 0);
  Put16(hello, cookie ? static_cast<std::uint32_t>(cookie->Name.size()) : 0);
  Put16(hello, cookie ? static_cast<std::uint32_t>(cookie->Data.size()) : 0);
  Put16(hello, 0);
  if (cookie) {
    PutPadded(hello, cookie->Name);
    PutPadded(hello, cookie->Data);
  }
  x.Send(hello);
  TBytes head = x.Receive(8);
  const TBytes body = x.Receive(std::size_t{U16(head, 6)} * 4);
  if (head[0] != 1) {
    // Refused: the server's reason follows (its length in the second byte).
    std::string reason(body.begin(), body.begin() + std::min<std::size_t>(head[1], body.size()));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\0')) reason.pop_back();
    throw EXFailure{"the X server refused the connection (" +
                    (reason.empty() ? std::string("it needs an authorization") : reason) +
                    (cookie ? ")" : "; no cookie for it in XAUTHORITY or ~/.Xauthority)")};
  }
  const std::size_t vendorLength = U16(body, 16);
  const std::size_t screens = body.at(20), formats = body.at(21);
  if (display.Screen >= static_cast<int>(screens)) {
    throw EXFailure{"the X server has no screen " + std::to_string(display.Screen)};
  }
  std::size_t at = 32 + (vendorLength + 3) / 4 * 4 + formats * 8;
  for (int screen = 0;; ++screen) {
    const std::uint32_t root = U32(body, at);
    const TResolution size{U16(body, at + 20), U16(body, at + 22)};
    if (screen == display.Screen) return TScreen{root, size};
    const std::size_t depths = body.at(at + 39);
    at += 40;
    for (std::size_t depth = 0; depth < depths; ++depth)
      at += 8 + std::size_t{U16(body, at + 2)} * 24;
  }
}

// The primary output's size through RandR 1.3, or nothing where the server has no RandR, no
// primary output, or that output shows nothing.
std::optional<TResolution> PrimaryOutput(TXConnection& x, std::uint32_t root) {
  TBytes query = Start(98, 0);  // QueryExtension
  const std::string name = "RANDR";
  Put16(query, static_cast<std::uint32_t>(name.size()));
  Put16(query, 0);
  PutPadded(query, name);
  const auto extension = x.Request(Finish(query));
  if (!extension || extension->at(8) == 0) return std::nullopt;
  const std::uint8_t randr = extension->at(9);

  TBytes version = Start(randr, 0);  // RRQueryVersion 1.3
  Put32(version, 1);
  Put32(version, 3);
  const auto versionReply = x.Request(Finish(version));
  if (!versionReply || (U32(*versionReply, 8) == 1 && U32(*versionReply, 12) < 3)) {
    return std::nullopt;
  }
  TBytes primary = Start(randr, 31);  // RRGetOutputPrimary
  Put32(primary, root);
  const auto primaryReply = x.Request(Finish(primary));
  if (!primaryReply || U32(*primaryReply, 8) == 0) return std::nullopt;
  TBytes resources = Start(randr, 25);  // RRGetScreenResourcesCurrent
  Put32(resources, root);
  const auto resourcesReply = x.Request(Finish(resources));
  if (!resourcesReply) return std::nullopt;
  const std::uint32_t configTime = U32(*resourcesReply, 12);

  TBytes output = Start(randr, 9);  // RRGetOutputInfo
  Put32(output, U32(*primaryReply, 8));
  Put32(output, configTime);
  const auto outputReply = x.Request(Finish(output));
  if (!outputReply || outputReply->at(1) != 0 || U32(*outputReply, 12) == 0) return std::nullopt;
  TBytes crtc = Start(randr, 20);  // RRGetCrtcInfo
  Put32(crtc, U32(*outputReply, 12));
  Put32(crtc, configTime);
  const auto crtcReply = x.Request(Finish(crtc));
  // The CRTC's size is the mode's as the screen shows it, rotation included.
  if (!crtcReply || crtcReply->at(1) != 0) return std::nullopt;
  const TResolution size{U16(*crtcReply, 16), U16(*crtcReply, 18)};
  if (size.Width == 0 || size.Height == 0) return std::nullopt;
  return size;
}

}  // namespace

TNativeResolution NativeResolution() {
  const char* set = std::getenv("DISPLAY");
  if (set == nullptr || *set == '\0') return {std::nullopt, "no X display (DISPLAY is not set)"};
  const std::string name = set;
  const std::string cannot = "the X display '" + name + "' cannot be opened";
  const std::optional<TDisplayName> display = ParseDisplay(name);
  if (!display)
    return {std::nullopt, cannot + ": DISPLAY is not of the form [HOST]:NUMBER[.SCREEN]"};
  try {
    bool local = true;
    TUniqueFd fd = display->Host.empty() || display->Host == "unix" ? ConnectLocal(display->Number)
                                                                    : ConnectTcp(*display, local);
    TXConnection x(std::move(fd));
    const TScreen screen = Handshake(x, *display, local);
    if (const auto size = PrimaryOutput(x, screen.Root)) return {size, ""};
    if (screen.Size.Width == 0 || screen.Size.Height == 0) {
      return {std::nullopt, "the X display '" + name + "' reports no usable size"};
    }
    return {screen.Size, ""};
  } catch (const EXFailure& failure) {
    return {std::nullopt, cannot + ": " + failure.Why};
  } catch (const std::out_of_range&) {
    return {std::nullopt, cannot + ": the X server's answer is cut short"};
  }
}
