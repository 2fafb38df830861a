#include "PatchCommand.h"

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

// From the size check to the confirmation, on the target already open.
TPatchOutcome PatchOpenTarget(TFile& target, TFileRoutines& files, TResolution resolution) {
  // Seeking past the end and writing would lengthen a file that cannot be the game anyway.
  const std::uint64_t size = target.Size();
  if (size <= HeightOffset + 1) {
    return {TKind::TargetTooSmall,
            std::string(TargetFileName) + " is too small to hold a resolution (" +
                std::to_string(size) + " bytes); nothing was changed.",
            size};
  }

  // Another instance patching this game meanwhile would have its half-written file backed up
  // and its bytes mixed with ours. It holds the lock until it has closed the file, so once we
  // have it, the file is whole; the lock goes with our own Close.
  target.LockForPatching();

  // Without a backup the user has no way back, so a failed copy stops the patch, and so does a
  // backup that may not outlive a power cut.
  if (const TCopyResult backup = files.CopyWholeFile(TargetFileName, BackupFileName);
      backup.ErrorCode != 0) {
    const int code = backup.ErrorCode;
    if (backup.InPlace) {
      throw EFileSystemError(code, std::string("The backup ") + BackupFileName +
                                       " is in place but may not survive a power loss (" +
                                       FileErrorText(code) + "); " + TargetFileName +
                                       " was not changed");
    }
    throw EFileSystemError(code, std::string("Could not write the backup ") + BackupFileName +
                                     ": " + FileErrorText(code));
  }

  const auto width = EncodeLittleEndian16(resolution.Width);
  const auto height = EncodeLittleEndian16(resolution.Height);
  WriteByteAt(target, WidthOffset, width[0]);
  WriteByteAt(target, WidthOffset + 1, width[1]);
  WriteByteAt(target, HeightOffset, height[0]);
  WriteByteAt(target, HeightOffset + 1, height[1]);
  target.Flush();
  target.Close();

  return {TKind::Patched, "Resolution Set To: " + ResolutionCaption(resolution)};
}

}  // namespace

TPatchOutcome PatchResolution(const std::string& caption, TFileRoutines& files) {
  if (!files.FileExists(TargetFileName)) return TargetMissing();

  // Open before looking at the choice, so a target that cannot be written is reported even
  // with no choice made. Closed quietly if anything throws.
  const auto target = files.OpenExistingShared(TargetFileName);

  if (caption.empty()) return {TKind::NoChoice, "Please Select A Resolution.."};
  const auto entry = FindResolution(caption);
  if (!entry) return {TKind::UnknownChoice, ""};
  return PatchOpenTarget(*target, files, {entry->Width, entry->Height});
}

TPatchOutcome PatchResolution(TResolution resolution, TFileRoutines& files) {
  if (!files.FileExists(TargetFileName)) return TargetMissing();
  const auto target = files.OpenExistingShared(TargetFileName);
  return PatchOpenTarget(*target, files, resolution);
}
