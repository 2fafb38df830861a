#include "Commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "ExitCodes.h"
#include "Folders.h"
#include "GameFiles.h"
#include "Json.h"
#include "PatchCommand.h"
#include "Platform.h"

namespace {

using TPresence = TGameFileState::TPresence;

constexpr char HexDigits[] = "0123456789ABCDEF";

std::string Hex(std::uint64_t value) {
  std::string digits;
  do digits.insert(digits.begin(), HexDigits[value & 15]);
  while ((value >>= 4) != 0);
  return "0x" + digits;
}

// "kvz.exe in /home/me/Games": where a refusal happened, as the folder's full name.
std::string InFolder(const char* name) {
  return std::string(name) + " in " + CurrentFolder();
}

// What tells the player whether kvz.bak is a backup of kvz.exe; nothing when either is missing.
struct TBackupMatch {
  bool Matches;
  std::string Why;  // when it does not: where they part
};

std::optional<TBackupMatch> CompareBackup(const TGameFileState& target,
                                          const TGameFileState& backup) {
  if (target.Presence != TPresence::Present || backup.Presence != TPresence::Present) return {};
  if (target.Size != backup.Size) {
    return TBackupMatch{false, BackupFileName + std::string(" has ") + std::to_string(backup.Size) +
                                   " bytes, " + TargetFileName + " " + std::to_string(target.Size)};
  }
  const auto at =
      FirstDifferenceOutsideSite(PlatformFileRoutines(), TargetFileName, BackupFileName);
  if (!at) return TBackupMatch{true, ""};
  return TBackupMatch{false, "they differ at offset " + Hex(*at) + ", outside the resolution"};
}

std::string DescribeFile(const TGameFileState& state) {
  switch (state.Presence) {
    case TPresence::Missing: return "not found";
    case TPresence::NotAFile: return "not a file, so not found for the patch";
    case TPresence::Present: break;
  }
  std::string text = std::to_string(state.Size) + " bytes";
  if (state.ReadOnly) text += ", read-only";
  if (state.Resolution) return text + ", resolution " + DescribeResolution(*state.Resolution);
  return text + ", too short to hold a resolution (needs " + std::to_string(SiteEnd) +
         " bytes or more)";
}


// Every key is always there, null where it does not apply, so scripts need no existence tests.
std::string JsonFile(const char* name, const TGameFileState& state) {
  const auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
  const bool present = state.Presence == TPresence::Present;
  std::string json = "{\"name\":" + JsonString(name) +
                     ",\"exists\":" + boolean(state.Presence != TPresence::Missing) +
                     ",\"isFile\":" + boolean(present);
  if (present) {
    json += ",\"size\":" + std::to_string(state.Size) + ",\"readOnly\":" + boolean(state.ReadOnly) +
            ",\"tooShort\":" + boolean(!state.Resolution);
  } else {
    json += ",\"size\":null,\"readOnly\":null,\"tooShort\":null";
  }
  if (const auto& stored = state.Resolution) {
    const auto caption = CaptionOf(*stored);
    json += ",\"width\":" + std::to_string(stored->Width) +
            ",\"height\":" + std::to_string(stored->Height) +
            ",\"caption\":" + (caption ? JsonString(*caption) : "null");
  } else {
    json += ",\"width\":null,\"height\":null,\"caption\":null";
  }
  return json + "}";
}

}  // namespace

int RunList(TOutput& out) {
  for (const TResolutionEntry& entry : ResolutionTable) out << entry.Caption << '\n';
  return ExitOk;
}

int RunSet(TResolution resolution, bool native, TOutput& out, TOutput& err) {
  const TPatchOutcome outcome = PatchResolution(resolution, PlatformFileRoutines());
  switch (outcome.Kind) {
    case TPatchOutcome::TKind::Patched: break;
    case TPatchOutcome::TKind::TargetMissing:
      err << "dornvex-cli: no " << TargetFileName << " in " << CurrentFolder()
          << ": run it in the game's folder, or use -C DIR (dornvex-cli find lists the game "
             "folders it knows)\n";
      return ExitTargetMissing;
    case TPatchOutcome::TKind::TargetTooSmall:
      err << "dornvex-cli: " << InFolder(TargetFileName) << " has " << outcome.Size
          << " bytes, too few to hold a resolution (" << SiteEnd
          << " or more), so it is not the game's; nothing was changed\n";
      return ExitRefused;
    case TPatchOutcome::TKind::Busy:
      err << "dornvex-cli: " << outcome.Message << '\n';
      return ExitRefused;
    case TPatchOutcome::TKind::NoChoice:
    case TPatchOutcome::TKind::UnknownChoice: return ExitUsage;  // not for a pair of values
  }
  std::string note = native ? "the display's resolution" : "";
  if (!FindResolution(resolution)) {
    note += (note.empty() ? "" : ", ") + std::string("not one of the window's choices");
  }
  out << outcome.Message << (note.empty() ? "" : " (" + note + ")") << '\n';
  return ExitOk;
}

int RunStatus(bool json, TOutput& out) {
  TFileRoutines& files = PlatformFileRoutines();
  const TGameFileState target = InspectGameFile(files, TargetFileName);
  const TGameFileState backup = InspectGameFile(files, BackupFileName);
  const std::optional<TBackupMatch> match = CompareBackup(target, backup);
  // Only asked of a display that is there: status on a server says nothing about it.
  const std::optional<TResolution> native = NativeResolution().Resolution;
  std::optional<bool> holdsNative;
  if (native && target.Resolution) {
    holdsNative =
        target.Resolution->Width == native->Width && target.Resolution->Height == native->Height;
  }
  const auto boolean = [](std::optional<bool> b) { return b ? (*b ? "true" : "false") : "null"; };
  if (json) {
    out << "{\"version\":1,\"folder\":" << JsonString(CurrentFolder())
        << ",\"target\":" << JsonFile(TargetFileName, target)
        << ",\"backup\":" << JsonFile(BackupFileName, backup) << ",\"backupMatchesTarget\":"
        << boolean(match ? std::optional(match->Matches) : std::nullopt) << ",\"native\":";
    if (native) {
      out << "{\"width\":" << native->Width << ",\"height\":" << native->Height << '}';
    } else {
      out << "null";
    }
    out << ",\"targetHoldsNative\":" << boolean(holdsNative) << "}\n";
  } else {
    out << "Folder:  " << CurrentFolder() << '\n'
        << TargetFileName << ": " << DescribeFile(target) << '\n'
        << BackupFileName << ": " << DescribeFile(backup) << '\n';
    if (match) {
      out << BackupFileName << " matches " << TargetFileName
          << " apart from the resolution: " << (match->Matches ? "yes" : "no, " + match->Why)
          << '\n';
    }
    if (holdsNative) {
      out << TargetFileName << " holds the display's resolution (" << ResolutionCaption(*native)
          << "): " << (*holdsNative ? "yes" : "no") << '\n';
    }
  }
  return target.Presence == TPresence::Present ? ExitOk : ExitTargetMissing;
}

int RunRestore(bool force, TOutput& out, TOutput& err) {
  const std::string nothingChanged = "; nothing changed";
  const std::string forceHint = " ('dornvex-cli restore --force' puts it back anyway)";
  TFileRoutines& files = PlatformFileRoutines();
  // The Patch command's lock: a patch and a restore at once end as one after the other, and the
  // checks below see the files the restore replaces.
  const auto lock = files.LockForPatching(TargetFileName, PatchLockWait);
  if (!lock) {
    err << "dornvex-cli: " << PatchLockBusyText << '\n';
    return ExitRefused;
  }
  const TGameFileState backup = InspectGameFile(files, BackupFileName);
  if (backup.Presence != TPresence::Present) {
    err << "dornvex-cli: no " << InFolder(BackupFileName) << ": nothing to restore\n";
    return ExitRefused;
  }
  const TGameFileState target = InspectGameFile(files, TargetFileName);
  if (target.Presence == TPresence::Present && target.ReadOnly) {
    err << "dornvex-cli: " << InFolder(TargetFileName)
        << " is read-only: make it writable to restore it" << nothingChanged << '\n';
    return ExitRefused;
  }
  if (!force) {
    if (target.Presence != TPresence::Present) {
      err << "dornvex-cli: no " << InFolder(TargetFileName) << ", so " << BackupFileName
          << " cannot be checked against it" << nothingChanged << forceHint << '\n';
      return ExitTargetMissing;
    }
    if (const auto match = CompareBackup(target, backup); !match->Matches) {
      err << "dornvex-cli: " << InFolder(BackupFileName) << " is not a backup of this "
          << TargetFileName << ": " << match->Why << nothingChanged << forceHint << '\n';
      return ExitRefused;
    }
  }
  // Same care as the backup: a complete, flushed copy replaces kvz.exe by rename, so an
  // interruption leaves the old kvz.exe in place.
  if (const TCopyResult copy = files.CopyWholeFile(BackupFileName, TargetFileName);
      copy.ErrorCode != 0) {
    const int code = copy.ErrorCode;
    if (copy.InPlace) {
      throw EFileSystemError(code, std::string(TargetFileName) + " is restored from " +
                                       BackupFileName +
                                       " but may not survive a power loss: " + copy.ErrorText);
    }
    throw EFileSystemError(code, std::string("Could not restore ") + TargetFileName + " from " +
                                     BackupFileName + ": " + copy.ErrorText);
  }
  out << "Restored " << TargetFileName << " from " << BackupFileName;
  if (backup.Resolution) out << ": resolution " << DescribeResolution(*backup.Resolution);
  out << '\n';
  return ExitOk;
}
