/*
 * Reads the resolution stored in a game file, and compares two such files while ignoring the bytes
 * that hold it. Both jobs go through the caller's file routines, and a file system error on the
 * way is thrown again with the file's name in front.
 */
#include "GameFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ResolutionTable.h"

// InspectGameFile reads from WidthOffset up to SiteEnd, so the two height bytes must be the last
// in that range.
static_assert(SiteEnd == HeightOffset + 2);

namespace {

// Runs a read of `name`, its failure told with the file's name.
template <typename TRead>
auto Reading(const std::string& name, TRead&& read) {
  try {
    return read();
  } catch (const EFileSystemError& e) {
    // The code is passed on unchanged, so callers can still branch on it.
    throw EFileSystemError(e.ErrorCode(), "Could not read " + name + ": " + e.what());
  }
}

bool IsSiteByte(std::uint64_t offset) {
  return offset == WidthOffset || offset == WidthOffset + 1 || offset == HeightOffset ||
         offset == HeightOffset + 1;
}

}  // namespace

TGameFileState InspectGameFile(TFileRoutines& files, const std::string& name) {
  return Reading(name, [&] {
    TGameFileState state;
    const TFileInfo info = files.Examine(name);
    switch (info.Kind) {
      case TFileInfo::TKind::Missing: return state;
      case TFileInfo::TKind::NotAFile:
        state.Presence = TGameFileState::TPresence::NotAFile;
        return state;
      case TFileInfo::TKind::File: break;
    }
    state.Presence = TGameFileState::TPresence::Present;
    state.ReadOnly = info.ReadOnly;

    const auto file = files.OpenForReading(name);
    state.Size = file->Size();
    // A file of exactly SiteEnd bytes is long enough; with one byte fewer the size is known but
    // the resolution stays absent.
    if (state.Size < SiteEnd) return state;
    std::uint8_t site[SiteEnd - WidthOffset];
    file->Seek(WidthOffset);
    if (file->Read(site, sizeof site) != sizeof site) {
      throw EFileSystemError(100);  // shortened meanwhile: read beyond end of file
    }
    constexpr std::size_t height = HeightOffset - WidthOffset;
    // The low byte comes first: 0x80 then 0x07 gives 0x80 + 0x700 = 1920.
    state.Resolution =
        TStoredResolution{static_cast<std::uint16_t>(site[0] | site[1] << 8),
                          static_cast<std::uint16_t>(site[height] | site[height + 1] << 8)};
    return state;
  });
}

std::optional<std::uint64_t> FirstDifferenceOutsideSite(TFileRoutines& files, const std::string& a,
                                                        const std::string& b) {
  const auto fileA = Reading(a, [&] { return files.OpenForReading(a); });
  const auto fileB = Reading(b, [&] { return files.OpenForReading(b); });
  constexpr std::size_t chunk = 1 << 20;
  std::vector<std::uint8_t> bufA(chunk), bufB(chunk);
  for (std::uint64_t offset = 0;; offset += chunk) {
    const std::size_t gotA = Reading(a, [&] { return fileA->Read(bufA.data(), chunk); });
    const std::size_t gotB = Reading(b, [&] { return fileB->Read(bufB.data(), chunk); });
    const std::size_t common = std::min(gotA, gotB);
    // Equal chunks skip the byte loop. A chunk that differs only within the site finds nothing to
    // return there and the comparison goes on.
    if (std::memcmp(bufA.data(), bufB.data(), common) != 0) {
      for (std::size_t i = 0; i < common; ++i) {
        if (bufA[i] != bufB[i] && !IsSiteByte(offset + i)) return offset + i;
      }
    }
    // Checked after the bytes, so an earlier difference wins. Lengths 10 and 12 with equal starts
    // give 10.
    if (gotA != gotB) return offset + common;
    // A short read is taken as the end of the file. When both sizes are an exact multiple of the
    // chunk, one more round reads 0 bytes from each and ends here.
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
