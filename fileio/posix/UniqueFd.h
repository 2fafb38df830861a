#pragma once
// Owners of the POSIX file layer's descriptors and folder streams: closed with the object.

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

class TUniqueFd {
 public:
  explicit TUniqueFd(int fd = -1) : FFd(fd) {}
  TUniqueFd(TUniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TUniqueFd& operator=(TUniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.FFd, -1));
    return *this;
  }
  ~TUniqueFd() { Reset(); }
  bool Valid() const { return FFd >= 0; }
  int Get() const { return FFd; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(FFd, -1); }
  // Closes now and reports the result; the descriptor is gone either way.
  int Close() { return ::close(std::exchange(FFd, -1)); }

 private:
  void Reset(int fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }
  int FFd;
};

struct TCloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using TUniqueDir = std::unique_ptr<DIR, TCloseDir>;
