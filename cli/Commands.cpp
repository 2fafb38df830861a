#include "Commands.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "ExitCodes.h"
#include "GameFiles.h"
#include "PatchCommand.h"
#include "ResolutionTable.h"

namespace fs = std::filesystem;

namespace {

using TPresence = TGameFileState::TPresence;

// The folder's name as UTF-8 on every platform, so the JSON stays valid whatever the locale.
std::string CurrentFolder() {
  const std::u8string name = fs::current_path().u8string();
  return std::string(name.begin(), name.end());
}

std::string Hex(std::uint64_t value) {
  std::ostringstream text;
  text << "0x" << std::uppercase << std::hex << value;
  return text.str();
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

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      quoted += "\\u00";
      quoted += "0123456789abcdef"[c >> 4];
      quoted += "0123456789abcdef"[c & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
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

int RunList(std::ostream& out) {
  for (const TResolutionEntry& entry : ResolutionTable) out << entry.Caption << '\n';
  return ExitOk;
}

int RunSet(const std::string& caption, std::ostream& out, std::ostream& err) {
  const TPatchOutcome outcome = PatchResolution(caption, PlatformFileRoutines());
  if (outcome.Kind == TPatchOutcome::TKind::Busy) {
    err << "dornvex-cli: " << outcome.Message << '\n';
    return ExitRefused;
  }
  // The message box's text, less the blanks that padded it out in the box.
  const std::size_t end = outcome.Message.find_last_not_of(' ');
  out << outcome.Message.substr(0, end == std::string::npos ? 0 : end + 1) << '\n';
  switch (outcome.Kind) {
    case TPatchOutcome::TKind::Patched: return ExitOk;
    case TPatchOutcome::TKind::TargetMissing: return ExitTargetMissing;
    case TPatchOutcome::TKind::TargetTooSmall:
    case TPatchOutcome::TKind::Busy: return ExitRefused;
    case TPatchOutcome::TKind::NoChoice:
    case TPatchOutcome::TKind::UnknownChoice: break;
  }
  return ExitUsage;
}

int RunStatus(bool json, std::ostream& out) {
  TFileRoutines& files = PlatformFileRoutines();
  const TGameFileState target = InspectGameFile(files, TargetFileName);
  const TGameFileState backup = InspectGameFile(files, BackupFileName);
  const std::optional<TBackupMatch> match = CompareBackup(target, backup);
  if (json) {
    out << "{\"folder\":" << JsonString(CurrentFolder())
        << ",\"target\":" << JsonFile(TargetFileName, target)
        << ",\"backup\":" << JsonFile(BackupFileName, backup)
        << ",\"backupMatchesTarget\":" << (match ? (match->Matches ? "true" : "false") : "null")
        << "}\n";
  } else {
    out << "Folder:  " << CurrentFolder() << '\n'
        << TargetFileName << ": " << DescribeFile(target) << '\n'
        << BackupFileName << ": " << DescribeFile(backup) << '\n';
    if (match) {
      out << BackupFileName << " matches " << TargetFileName
          << " apart from the resolution: " << (match->Matches ? "yes" : "no, " + match->Why)
          << '\n';
    }
  }
  return target.Presence == TPresence::Present ? ExitOk : ExitTargetMissing;
}

int RunRestore(bool force, std::ostream& out, std::ostream& err) {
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
    err << "dornvex-cli: " << BackupFileName << " is not here: nothing to restore\n";
    return ExitRefused;
  }
  const TGameFileState target = InspectGameFile(files, TargetFileName);
  if (target.Presence == TPresence::Present && target.ReadOnly) {
    err << "dornvex-cli: " << TargetFileName << " is read-only: make it writable to restore it"
        << nothingChanged << '\n';
    return ExitRefused;
  }
  if (!force) {
    if (target.Presence != TPresence::Present) {
      err << "dornvex-cli: " << TargetFileName << " is not here, so " << BackupFileName
          << " cannot be checked against it" << nothingChanged << forceHint << '\n';
      return ExitTargetMissing;
    }
    if (const auto match = CompareBackup(target, backup); !match->Matches) {
      err << "dornvex-cli: " << BackupFileName << " is not a backup of this " << TargetFileName
          << ": " << match->Why << nothingChanged << forceHint << '\n';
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
