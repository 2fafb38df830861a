#include "PatchCommand.h"

#include "GameState.h"
#include "ResolutionTable.h"

namespace {

using TKind = TPatchOutcome::TKind;

TPatchOutcome TargetMissing() {
  return {TKind::TargetMissing, "File Not Found !              "};
}

// A copy's failure as the error it is, its text after `failed`, or between `inPlace` and
// `inPlaceEnd` where the copy is in place but may not be on disk.
template <typename TCopy>
void Copying(TCopy&& copy, const std::string& inPlace, const std::string& inPlaceEnd,
             const std::string& failed) {
  try {
    copy();
  } catch (const ENotOnDisk& e) {
    throw EFileSystemError(e.ErrorCode(), inPlace + e.what() + inPlaceEnd);
  } catch (const ERefusedFile& e) {
    throw ERefusedFile(e.ErrorCode(), failed + e.what());
  } catch (const EFileSystemError& e) {
    throw EFileSystemError(e.ErrorCode(), failed + e.what());
  }
}

// Both commands open the game the same way: once, for reading and writing, with its patch lock
// (another instance patching it meanwhile would have its half-written file backed up and its
// bytes mixed with ours, and a restore would put its copy in place of the file we write). The
// lock goes with the file when it is closed.
TPatchTarget OpenGame(TFileRoutines& files, std::chrono::milliseconds wait) {
  return files.OpenForPatching(TargetFileName, wait);
}

// From the size check to the confirmation, on the target already open.
TPatchOutcome PatchOpenTarget(TFile& target, TResolution resolution) {
  // Seeking past the end and writing would lengthen a file that cannot be the game anyway.
  const std::uint64_t size = target.Size();
  if (size < SiteEnd) {
    return {TKind::TargetTooSmall,
            std::string(TargetFileName) + " is too small to hold a resolution (" +
                std::to_string(size) + " bytes); nothing was changed.",
            size};
  }

  // Without a backup the user has no way back, so a failed copy stops the patch, and so does a
  // backup that may not outlive a power cut. A link named kvz.bak is replaced by the backup,
  // never written through.
  Copying([&] { target.CopyTo(BackupFileName, TDestinationLink::Replace); },
          std::string("The backup ") + BackupFileName +
              " is in place but may not survive a power loss: ",
          std::string("; ") + TargetFileName + " was not changed",
          std::string("Could not write the backup ") + BackupFileName + ": ");

  for (const TSiteByte& byte : EncodeSite(resolution)) {
    target.Seek(byte.Offset);
    if (target.WriteByte(byte.Value) != 1)
      throw EFileSystemError(
          FileErrorCode::DiskFull);  // a short write, as the game's platform counts it
  }
  target.Flush();
  target.Close();

  return {TKind::Patched, "Resolution Set To: " + ResolutionCaption(resolution)};
}

}  // namespace

TPatchOutcome PatchCaption(const std::string& caption, TFileRoutines& files,
                           std::chrono::milliseconds lockWait) {
  if (!files.FileExists(TargetFileName)) return TargetMissing();
  // Open before looking at the choice, so a target that cannot be written is reported even
  // with no choice made. Closed quietly if anything throws.
  const TPatchTarget target = OpenGame(files, lockWait);
  if (!target.File) return {TKind::Busy, PatchLockBusyText, 0, target.Holder};

  if (caption.empty()) return {TKind::NoChoice, "Please Select A Resolution.."};
  const auto entry = FindResolution(caption);
  if (!entry) return {TKind::UnknownChoice, ""};
  return PatchOpenTarget(*target.File, {entry->Width, entry->Height});
}

TPatchOutcome PatchResolution(TResolution resolution, TFileRoutines& files,
                              std::chrono::milliseconds lockWait) {
  if (!files.FileExists(TargetFileName)) return TargetMissing();
  const TPatchTarget target = OpenGame(files, lockWait);
  if (!target.File) return {TKind::Busy, PatchLockBusyText, 0, target.Holder};
  return PatchOpenTarget(*target.File, resolution);
}

TRestoreOutcome RestoreBackup(bool force, TFileRoutines& files,
                              std::chrono::milliseconds lockWait) {
  using TKind = TRestoreOutcome::TKind;
  const TFileInfo backupInfo = files.Examine(BackupFileName);
  if (backupInfo.Kind != TFileInfo::TKind::File) return {TKind::BackupMissing};
  const TFileInfo targetInfo = files.Examine(TargetFileName);
  const bool targetThere = targetInfo.Kind == TFileInfo::TKind::File;
  if (targetThere && targetInfo.ReadOnly) return {TKind::TargetReadOnly};
  if (!targetThere && !force) return {TKind::TargetMissing};

  // The Patch command's lock, on the file the restore replaces: a patch and a restore at once
  // end as one after the other, and the checks below see the file that is replaced. Without a
  // kvz.exe there is nothing to mix (a forced restore makes one).
  TPatchTarget target;
  if (targetThere) {
    target = OpenGame(files, lockWait);
    if (!target.File) return {TKind::Busy, target.Holder};
  }
  // Opened once: what is compared is what is copied.
  const std::unique_ptr<TFile> backup = OpenGameFile(files, BackupFileName);
  if (!force) {
    if (const auto where = CompareOpenFiles(*target.File, *backup))
      return {TKind::NotABackup, *where};
  }
  const std::optional<TResolution> resolution = ReadSite(*backup, BackupFileName);
  // Same care as the backup: a complete, flushed copy replaces kvz.exe by rename, so an
  // interruption leaves the old kvz.exe in place. The player's own link to the game is followed,
  // and the file replaced must still be the one that was compared.
  Copying(
      [&] { backup->CopyTo(TargetFileName, TDestinationLink::FollowTrusted, target.File.get()); },
      std::string(TargetFileName) + " is restored from " + BackupFileName +
          " but may not survive a power loss: ",
      "", std::string("Could not restore ") + TargetFileName + " from " + BackupFileName + ": ");
  return {TKind::Restored, "", resolution};
}
