/*
 * InspectGameFile turns one file into a TGameFileState; CompareBackup takes two such states and
 * reads contents only when both files are present, not refused and equal in size. Each opens the
 * files anew by name, so the results hold only while nobody else changes them, which RestoreBackup
 * arranges by holding the patch lock around both calls. Opening and reading go through Reading, so
 * an error says which file it concerns.
 */
#include "GameState.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "PatchCommand.h"

namespace {

// Runs a read of `name`, its failure told with the file's name.
template <typename TRead>
auto Reading(const std::string& name, TRead&& read) {
  try {
    return read();
  } catch (const ERefusedFile& e) {
    // Rethrown as the same type with the same code, so a caller can still tell a refusal from an
    // ordinary failure.
    throw ERefusedFile(e.ErrorCode(), "Could not read " + name + ": " + e.what());
  } catch (const EFileSystemError& e) {
    throw EFileSystemError(e.ErrorCode(), "Could not read " + name + ": " + e.what());
  }
}

constexpr char HexDigits[] = "0123456789ABCDEF";

std::string Hex(std::uint64_t value) {
  std::string digits;
  // The lowest digit comes out first, so each goes in at the front: 26 gives "A", then "1A".
  // Testing after the first digit makes 0 come out as "0x0".
  do digits.insert(digits.begin(), HexDigits[value & 15]);
  while ((value >>= 4) != 0);
  return "0x" + digits;
}

// Where two files first differ, leaving the four bytes of the patch site out of the comparison;
// nothing when they are equal apart from those. Files of different sizes that agree as far as the
// shorter goes differ at the shorter one's size.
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
    // The quick comparison spares equal blocks the byte loop. A block that differs only in site
    // bytes passes through the loop without returning, and the search goes on.
    if (std::memcmp(bufA.data(), bufB.data(), common) != 0) {
      for (std::size_t i = 0; i < common; ++i) {
        if (bufA[i] != bufB[i] && !IsSiteByte(offset + i)) return offset + i;
      }
    }
    // One file ended before the other, so they part where the shorter one stops.
    if (gotA != gotB) return offset + common;
    // Both ended together. When the size is an exact multiple of the chunk, one more round reads 0
    // bytes from each and ends here.
    if (gotA < chunk) return std::nullopt;
  }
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
    state.Size = info.Size;

    std::unique_ptr<TFile> file;
    try {
      file = files.OpenForReading(name);
    } catch (const ERefusedFile& e) {
      // A refusal becomes part of the state instead of leaving as an error; Size and ReadOnly keep
      // what Examine found.
      state.Refused = true;
      state.RefusedWhy = e.what();
      return state;
    }
    // Taken from the open file, since the name may have come to mean another file after Examine.
    state.Size = file->Size();
    if (state.Size < SiteEnd) return state;
    TSiteBytes site;
    file->Seek(WidthOffset);
    if (file->Read(site.data(), site.size()) != site.size()) {
      throw EFileSystemError(100);  // shortened meanwhile: read beyond end of file
    }
    state.Resolution = DecodeSite(site);
    return state;
  });
}

std::optional<TBackupMatch> CompareBackup(TFileRoutines& files, const TGameFileState& target,
                                          const TGameFileState& backup) {
  using TPresence = TGameFileState::TPresence;
  // Nothing is not a mismatch: RestoreBackup stops on a mismatch but goes on to its copy here.
  if (target.Presence != TPresence::Present || backup.Presence != TPresence::Present ||
      target.Refused || backup.Refused) {
    return std::nullopt;
  }
  if (target.Size != backup.Size) {
    return TBackupMatch{false, BackupFileName + std::string(" has ") + std::to_string(backup.Size) +
                                   " bytes, " + TargetFileName + " " + std::to_string(target.Size)};
  }
  const auto at = FirstDifferenceOutsideSite(files, TargetFileName, BackupFileName);
  if (!at) return TBackupMatch{true, ""};
  return TBackupMatch{false, "they differ at offset " + Hex(*at) + ", outside the resolution"};
}

std::optional<std::string_view> CaptionOf(TResolution resolution) {
  if (const auto entry = FindResolution(resolution)) return entry->Caption;
  return std::nullopt;
}

std::string DescribeResolution(TResolution resolution) {
  if (const auto caption = CaptionOf(resolution)) return std::string(*caption);
  return ResolutionCaption(resolution) + ", not in the list";
}
