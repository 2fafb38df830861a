#include "PatchCommand.h"

#include "GameState.h"
#include "ResolutionTable.h"

namespace {

// A short write counts as a full disk, as on the platform the game runs on.
constexpr int ShortWriteCode = 101;

void WriteByteAt(TFile& file, std::uint64_t offset, std::uint8_t value) {
  file.Seek(offset);
  if (file.WriteByte(value) != 1) throw EFileSystemError(ShortWriteCode);
}

using TKind = TPatchOutcome::TKind;

TPatchOutcome TargetMissing() {
  return {TKind::TargetMissing, "File Not Found !              "};
}

// A copy's failure as the error it is, its text after `failed`, or between `inPlace` and
// `inPlaceEnd` where the copy is in place but may not be on disk.
void ThrowIfFailed(const TCopyResult& copy, const std::string& inPlace,
                   const std::string& inPlaceEnd, const std::string& failed) {
  if (copy.ErrorCode == 0) return;
  if (copy.InPlace) throw EFileSystemError(copy.ErrorCode, inPlace + copy.ErrorText + inPlaceEnd);
  if (copy.Refused) throw ERefusedFile(copy.ErrorCode, failed + copy.ErrorText);
  throw EFileSystemError(copy.ErrorCode, failed + copy.ErrorText);
}

// What the open target holds at the patch site.
TResolution ReadSite(TFile& target) {
  TSiteBytes site;
  target.Seek(WidthOffset);
  if (target.Read(site.data(), site.size()) != site.size()) throw EFileSystemError(100);
  return DecodeSite(site);
}

// Whether kvz.bak already is what the backup would make of kvz.exe but for the resolution, so
// that copying again could only lose the older file it holds.
bool BackupAlreadyMade(TFileRoutines& files) {
  const TGameFileState backup = InspectGameFile(files, BackupFileName);
  if (backup.Presence != TGameFileState::TPresence::Present || backup.Refused) return false;
  const TGameFileState target = InspectGameFile(files, TargetFileName);
  const auto match = CompareBackup(files, target, backup);
  return match && match->Matches;
}

// From the size check to the confirmation, on the target already open.
TPatchOutcome PatchOpenTarget(TFile& target, TFileRoutines& files, TResolution resolution,
                              TPatchWrites writes = TPatchWrites::Always) {
  // Seeking past the end and writing would lengthen a file that cannot be the game anyway.
  const std::uint64_t size = target.Size();
  if (size <= HeightOffset + 1) {
    return {TKind::TargetTooSmall,
            std::string(TargetFileName) + " is too small to hold a resolution (" +
                std::to_string(size) + " bytes); nothing was changed.",
            size};
  }

  if (writes != TPatchWrites::Always) {
    const TResolution held = ReadSite(target);
    if (held.Width == resolution.Width && held.Height == resolution.Height) {
      target.Close();
      return {TKind::AlreadySet, "Resolution Set To: " + ResolutionCaption(resolution)};
    }
  }
  const bool keepBackup = writes == TPatchWrites::OnlyChanges && BackupAlreadyMade(files);

  // Without a backup the user has no way back, so a failed copy stops the patch, and so does a
  // backup that may not outlive a power cut. A link named kvz.bak is replaced by the backup,
  // never written through.
  if (!keepBackup) {
    ThrowIfFailed(files.CopyWholeFile(TargetFileName, BackupFileName, TDestinationLink::Replace),
                  std::string("The backup ") + BackupFileName +
                      " is in place but may not survive "
                      "a power loss: ",
                  std::string("; ") + TargetFileName + " was not changed",
                  std::string("Could not write the backup ") + BackupFileName + ": ");
  }

  const auto width = EncodeLittleEndian16(resolution.Width);
  const auto height = EncodeLittleEndian16(resolution.Height);
  WriteByteAt(target, WidthOffset, width[0]);
  WriteByteAt(target, WidthOffset + 1, width[1]);
  WriteByteAt(target, HeightOffset, height[0]);
  WriteByteAt(target, HeightOffset + 1, height[1]);
  target.Flush();
  target.Close();

  return {TKind::Patched, "Resolution Set To: " + ResolutionCaption(resolution), 0, keepBackup};
}

// Another instance patching this game meanwhile would have its half-written file backed up and
// its bytes mixed with ours, and a restore would put its copy in place of the file we write.
// Taken before the target is opened, so that the file opened is the one a restore left; given
// back after the target is closed (declared before it).
std::unique_ptr<TPatchLock> LockGame(TFileRoutines& files, std::chrono::milliseconds wait) {
  return files.LockForPatching(TargetFileName, wait);
}

TPatchOutcome Busy() {
  return {TKind::Busy, PatchLockBusyText};
}

}  // namespace

TPatchOutcome PatchResolution(const std::string& caption, TFileRoutines& files,
                              std::chrono::milliseconds lockWait) {
  if (!files.FileExists(TargetFileName)) return TargetMissing();
  const auto lock = LockGame(files, lockWait);
  if (!lock) return Busy();

  // Open before looking at the choice, so a target that cannot be written is reported even
  // with no choice made. Closed quietly if anything throws.
  const auto target = files.OpenExistingShared(TargetFileName);

  if (caption.empty()) return {TKind::NoChoice, "Please Select A Resolution.."};
  const auto entry = FindResolution(caption);
  if (!entry) return {TKind::UnknownChoice, ""};
  return PatchOpenTarget(*target, files, {entry->Width, entry->Height});
}

TPatchOutcome PatchResolution(TResolution resolution, TFileRoutines& files,
                              std::chrono::milliseconds lockWait, TPatchWrites writes) {
  if (!files.FileExists(TargetFileName)) return TargetMissing();
  const auto lock = LockGame(files, lockWait);
  if (!lock) return Busy();
  const auto target = files.OpenExistingShared(TargetFileName);
  return PatchOpenTarget(*target, files, resolution, writes);
}

TRestoreOutcome RestoreBackup(bool force, TFileRoutines& files,
                              std::chrono::milliseconds lockWait) {
  using TKind = TRestoreOutcome::TKind;
  using TPresence = TGameFileState::TPresence;
  // The Patch command's lock: a patch and a restore at once end as one after the other, and the
  // checks below see the files the restore replaces.
  const auto lock = LockGame(files, lockWait);
  if (!lock) return {TKind::Busy};
  const TGameFileState backup = InspectGameFile(files, BackupFileName);
  if (backup.Presence != TPresence::Present) return {TKind::BackupMissing};
  const TGameFileState target = InspectGameFile(files, TargetFileName);
  if (target.Presence == TPresence::Present && target.ReadOnly) return {TKind::TargetReadOnly};
  if (!force) {
    if (target.Presence != TPresence::Present) return {TKind::TargetMissing};
    // A link not to be followed has nothing to compare: the copy below refuses it by name.
    if (const auto match = CompareBackup(files, target, backup); match && !match->Matches) {
      return {TKind::NotABackup, match->Why};
    }
  }
  // Same care as the backup: a complete, flushed copy replaces kvz.exe by rename, so an
  // interruption leaves the old kvz.exe in place. The player's own link to the game is followed.
  ThrowIfFailed(
      files.CopyWholeFile(BackupFileName, TargetFileName, TDestinationLink::FollowTrusted),
      std::string(TargetFileName) + " is restored from " + BackupFileName +
          " but may not survive a power loss: ",
      "", std::string("Could not restore ") + TargetFileName + " from " + BackupFileName + ": ");
  return {TKind::Restored, "", backup.Resolution};
}
