/*
 * Reads the game file and its backup and reports what they hold, as a state, an optional or a
 * phrase for the user. A file goes from its name to a state in InspectGameFile. CompareBackup
 * takes two such states and CompareOpenFiles two open files, and both end in the same chunked
 * comparison. Functions given an open file may move its read position, so those that read set the
 * position first and callers must not count on it afterwards.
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
    // Caught ahead of EFileSystemError and thrown again as its own type, so callers can still tell
    // a refusal from other failures.
    throw ERefusedFile(e.ErrorCode(), "Could not read " + name + ": " + e.what());
  } catch (const EFileSystemError& e) {
    throw EFileSystemError(e.ErrorCode(), "Could not read " + name + ": " + e.what());
  }
}

constexpr char HexDigits[] = "0123456789ABCDEF";

std::string Hex(std::uint64_t value) {
  std::string digits;
  // The body runs before the test, so 0 gives "0x0". Digits come lowest first and go in at the
  // front: 16 yields '0', then '1', hence "0x10".
  do digits.insert(digits.begin(), HexDigits[value & 15]);
  while ((value >>= 4) != 0);
  return "0x" + digits;
}

// Where two open files first differ, leaving the four bytes of the patch site out of the
// comparison; nothing when they are equal apart from those. Files of different sizes that agree
// as far as the shorter goes differ at the shorter one's size.
std::optional<std::uint64_t> FirstDifferenceOutsideSite(TFile& fileA, const std::string& a,
                                                        TFile& fileB, const std::string& b) {
  Reading(a, [&] { fileA.Seek(0); });
  Reading(b, [&] { fileB.Seek(0); });
  constexpr std::size_t chunk = 1 << 20;
  std::vector<std::uint8_t> bufA(chunk), bufB(chunk);
  for (std::uint64_t offset = 0;; offset += chunk) {
    const std::size_t gotA = Reading(a, [&] { return fileA.Read(bufA.data(), chunk); });
    const std::size_t gotB = Reading(b, [&] { return fileB.Read(bufB.data(), chunk); });
    const std::size_t common = std::min(gotA, gotB);
    // Bytes are looked at singly only in a chunk that differs. If the site accounts for all of its
    // differences, the loop falls through and the comparison goes on.
    if (std::memcmp(bufA.data(), bufB.data(), common) != 0) {
      for (std::size_t i = 0; i < common; ++i) {
        if (bufA[i] != bufB[i] && !IsSiteByte(offset + i)) return offset + i;
      }
    }
    // One file ended first: 5 bytes against 8, equal so far, gives 5.
    if (gotA != gotB) return offset + common;
    // A read shorter than the chunk counts as the end. Files of exactly one chunk take a second
    // round, where both reads give 0.
    if (gotA < chunk) return std::nullopt;
  }
}

std::string SizesDiffer(std::uint64_t backup, std::uint64_t target) {
  return BackupFileName + std::string(" has ") + std::to_string(backup) + " bytes, " +
         TargetFileName + " " + std::to_string(target);
}

std::string DiffersAt(std::uint64_t offset) {
  return "they differ at offset " + Hex(offset) + ", outside the resolution";
}

}  // namespace

std::unique_ptr<TFile> OpenGameFile(TFileRoutines& files, const std::string& name) {
  return Reading(name, [&] { return files.OpenForReading(name); });
}

std::optional<TResolution> ReadSite(TFile& file, const std::string& name) {
  // The return type is spelled out because the two returns have different types, which a lambda
  // cannot deduce.
  return Reading(name, [&]() -> std::optional<TResolution> {
    if (file.Size() < SiteEnd) return std::nullopt;
    TSiteBytes site;
    file.Seek(WidthOffset);
    if (file.Read(site.data(), site.size()) != site.size()) {
      throw EFileSystemError(FileErrorCode::ReadBeyondEnd);  // shortened meanwhile
    }
    return DecodeSite(site);
  });
}

TGameFileState InspectGameFile(TFileRoutines& files, const std::string& name) {
  TGameFileState state;
  const TFileInfo info = Reading(name, [&] { return files.Examine(name); });
  switch (info.Kind) {
    case TFileInfo::TKind::Missing: return state;
    case TFileInfo::TKind::NotAFile:
      state.Presence = TGameFileState::TPresence::NotAFile;
      return state;
    case TFileInfo::TKind::File: break;
  }
  state.Presence = TGameFileState::TPresence::Present;
  state.ReadOnly = info.ReadOnly;
  state.NotWritableWhy = info.NotWritableWhy;
  state.Size = info.Size;

  std::unique_ptr<TFile> file;
  // Not opened through Reading or OpenGameFile: a refusal here becomes part of the state instead
  // of an exception. Size then stays as Examine gave it, and Resolution stays empty.
  try {
    file = files.OpenForReading(name);
  } catch (const ERefusedFile& e) {
    state.Refused = true;
    state.RefusedWhy = e.what();
    return state;
  } catch (const EFileSystemError& e) {
    throw EFileSystemError(e.ErrorCode(), "Could not read " + name + ": " + e.what());
  }
  // Taken again from the open file, so that it describes the file the resolution is read from.
  state.Size = Reading(name, [&] { return file->Size(); });
  state.Resolution = ReadSite(*file, name);
  return state;
}

std::optional<TBackupMatch> CompareBackup(TFileRoutines& files, const TGameFileState& target,
                                          const TGameFileState& backup) {
  using TPresence = TGameFileState::TPresence;
  if (target.Presence != TPresence::Present || backup.Presence != TPresence::Present ||
      target.Refused || backup.Refused) {
    return std::nullopt;
  }
  // Unequal sizes settle the answer without opening either file.
  if (target.Size != backup.Size) return TBackupMatch{false, SizesDiffer(backup.Size, target.Size)};
  const auto fileA = OpenGameFile(files, TargetFileName);
  const auto fileB = OpenGameFile(files, BackupFileName);
  const auto at = FirstDifferenceOutsideSite(*fileA, TargetFileName, *fileB, BackupFileName);
  if (!at) return TBackupMatch{true, ""};
  return TBackupMatch{false, DiffersAt(*at)};
}

std::optional<std::string> CompareOpenFiles(TFile& target, TFile& backup) {
  const std::uint64_t targetSize = Reading(TargetFileName, [&] { return target.Size(); });
  const std::uint64_t backupSize = Reading(BackupFileName, [&] { return backup.Size(); });
  // SizesDiffer takes the backup first, the reverse of this function's own order. Both are plain
  // integers, so the compiler would not notice a swap.
  if (targetSize != backupSize) return SizesDiffer(backupSize, targetSize);
  const auto at = FirstDifferenceOutsideSite(target, TargetFileName, backup, BackupFileName);
  if (!at) return std::nullopt;
  return DiffersAt(*at);
}

std::optional<std::string_view> CaptionOf(TResolution resolution) {
  if (const auto entry = FindResolution(resolution)) return entry->Caption;
  return std::nullopt;
}

std::string DescribeResolution(TResolution resolution) {
  if (const auto caption = CaptionOf(resolution)) return std::string(*caption);
  return ResolutionCaption(resolution) + ", not in the list";
}
