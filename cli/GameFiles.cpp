#include "GameFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "ResolutionTable.h"

namespace fs = std::filesystem;

static_assert(SiteEnd == HeightOffset + 2);

EReadError::EReadError(const fs::path& name, std::error_code code)
    : std::runtime_error("Could not read " + name.string() + ": " + code.message()) {}

namespace {

// Streams leave the reason in errno on the platforms we build for; when they do not, say so
// generically rather than report a stale errno.
std::error_code LastStreamError() {
  return errno != 0 ? std::error_code(errno, std::generic_category())
                    : std::make_error_code(std::errc::io_error);
}

std::ifstream OpenForReading(const fs::path& name) {
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) throw EReadError(name, LastStreamError());
  return in;
}

// Reads up to size bytes; fewer only at the end of the file.
std::size_t ReadSome(std::ifstream& in, const fs::path& name, char* into, std::size_t size) {
  errno = 0;
  in.read(into, static_cast<std::streamsize>(size));
  if (in.bad() || (in.fail() && !in.eof())) throw EReadError(name, LastStreamError());
  return static_cast<std::size_t>(in.gcount());
}

bool IsSiteByte(std::uint64_t offset) {
  return offset == WidthOffset || offset == WidthOffset + 1 || offset == HeightOffset ||
         offset == HeightOffset + 1;
}

}  // namespace

TGameFileState InspectGameFile(const fs::path& name) {
  TGameFileState state;
  std::error_code error;
  const fs::file_status status = fs::status(name, error);
  if (error && !fs::exists(status)) return state;  // not there at all, or a dangling link
  if (error) throw EReadError(name, error);
  if (!fs::is_regular_file(status)) {
    state.Presence = TGameFileState::TPresence::NotAFile;
    return state;
  }

  state.Presence = TGameFileState::TPresence::Present;
  constexpr fs::perms anyWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  state.ReadOnly = (status.permissions() & anyWrite) == fs::perms::none;

  std::ifstream in = OpenForReading(name);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw EReadError(name, LastStreamError());
  state.Size = static_cast<std::uint64_t>(size);
  if (state.Size < SiteEnd) return state;

  unsigned char site[SiteEnd - WidthOffset];
  in.seekg(static_cast<std::streamoff>(WidthOffset));
  if (ReadSome(in, name, reinterpret_cast<char*>(site), sizeof site) != sizeof site) {
    throw EReadError(name, std::make_error_code(std::errc::io_error));  // shrank meanwhile
  }
  constexpr std::size_t height = HeightOffset - WidthOffset;
  state.Resolution =
      TStoredResolution{static_cast<std::uint16_t>(site[0] | site[1] << 8),
                        static_cast<std::uint16_t>(site[height] | site[height + 1] << 8)};
  return state;
}

std::optional<std::uint64_t> FirstDifferenceOutsideSite(const fs::path& a, const fs::path& b) {
  std::ifstream inA = OpenForReading(a), inB = OpenForReading(b);
  constexpr std::size_t chunk = 1 << 20;
  std::vector<char> bufA(chunk), bufB(chunk);
  for (std::uint64_t offset = 0;; offset += chunk) {
    const std::size_t gotA = ReadSome(inA, a, bufA.data(), chunk);
    const std::size_t gotB = ReadSome(inB, b, bufB.data(), chunk);
    const std::size_t common = std::min(gotA, gotB);
    if (std::memcmp(bufA.data(), bufB.data(), common) != 0) {
      for (std::size_t i = 0; i < common; ++i) {
        if (bufA[i] != bufB[i] && !IsSiteByte(offset + i)) return offset + i;
      }
    }
    if (gotA != gotB) return offset + common;
    if (gotA < chunk) return std::nullopt;
  }
}

std::optional<std::string_view> CaptionOf(const TStoredResolution& stored) {
  const auto found = std::ranges::find_if(ResolutionTable, [&](const TResolutionEntry& entry) {
    return entry.Width == stored.Width && entry.Height == stored.Height;
  });
  if (found == ResolutionTable.end()) return std::nullopt;
  return found->Caption;
}

std::string DescribeResolution(const TStoredResolution& stored) {
  if (const auto caption = CaptionOf(stored)) return std::string(*caption);
  return std::to_string(stored.Width) + "x" + std::to_string(stored.Height) + ", not in the list";
}
