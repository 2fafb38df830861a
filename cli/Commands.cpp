/*
 * Runs the list, set, status and restore commands, turning what the patch and restore routines
 * report into messages and an exit status. For set and restore the file work is done by
 * PatchResolution and RestoreBackup, and a switch maps the kind of outcome to text on out or a
 * refusal on err. Status inspects both files, compares them and prints one report as text or JSON.
 * Failures without a wording here leave as exceptions, which FailureText can later put into words.
 * File names carry no folder, so the game's folder must be the current one before a command runs.
 */
#include "Commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "ExitCodes.h"
#include "Folders.h"
#include "GameState.h"
#include "Json.h"
#include "PatchCommand.h"
#include "Platform.h"
#include "Words.h"

namespace {

using TPresence = TGameFileState::TPresence;

// "kvz.exe in /home/me/Games": where a refusal happened, as the folder's full name.
std::string InFolder(const char* name) {
  return std::string(name) + " in " + CurrentFolder();
}

// Another instance kept the game for all of the wait.
int Busy(TOutput& err, const std::string& holder) {
  // The wait is in milliseconds and the division drops any remainder: 5000 prints as 5 s. An empty
  // holder leaves out the "holds it" part.
  err << "dornvex-cli: another program is patching " << InFolder(TargetFileName) << " (waited "
      << PatchLockWait.count() / 1000 << " s for it"
      << (holder.empty() ? "" : "; " + holder + " holds it")
      << "); nothing was changed. Try again once it is done\n";
  return ExitRefused;
}

std::string DescribeFile(const TGameFileState& state) {
  switch (state.Presence) {
    case TPresence::Missing: return "not found";
    case TPresence::NotAFile: return "not a file, so not found for the patch";
    case TPresence::Present: break;
  }
  // Must come before the size and resolution: a refused file was not read, so its absent
  // resolution does not mean that it is too short.
  if (state.Refused) return "not read: " + state.RefusedWhy;
  std::string text = std::to_string(state.Size) + " bytes";
  if (state.ReadOnly) text += ", read-only";
  // For a file that was read, an absent resolution means it ends before SiteEnd (0x561A96, or
  // 5642902 bytes): one of 5642901 bytes gets the "too short" text below.
  if (state.Resolution) return text + ", resolution " + DescribeResolution(*state.Resolution);
  return text + ", too short to hold a resolution (needs " + std::to_string(SiteEnd) +
         " bytes or more)";
}

// Every key is always there, null where it does not apply, so scripts need no existence tests.
std::string JsonFile(const char* name, const TGameFileState& state) {
  // Returns std::string rather than a literal so that the results can be joined with + in the
  // expressions below.
  const auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
  const bool present = state.Presence == TPresence::Present;
  std::string json = "{\"name\":" + JsonString(name) +
                     ",\"exists\":" + boolean(state.Presence != TPresence::Missing) +
                     ",\"isFile\":" + boolean(present);
  if (present) {
    // readOnly and writable are not opposites: with ReadOnly false but NotWritableWhy filled in,
    // both are false. tooShort is null for a refused file, since its contents were not looked at.
    json += ",\"size\":" + std::to_string(state.Size) + ",\"readOnly\":" + boolean(state.ReadOnly) +
            ",\"writable\":" + boolean(!state.ReadOnly && state.NotWritableWhy.empty()) +
            ",\"tooShort\":" + (state.Refused ? "null" : boolean(!state.Resolution));
  } else {
    json += ",\"size\":null,\"readOnly\":null,\"writable\":null,\"tooShort\":null";
  }
  // Why the file was not read (a link another user may have put there, ...), or null.
  json += ",\"refused\":" + (state.Refused ? JsonString(state.RefusedWhy) : "null");
  if (const auto& stored = state.Resolution) {
    // Width and height are given even for a pair the table does not hold; then just the caption is
    // null.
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
  TFileRoutines& files = PlatformFileRoutines();
  // Optional so that it can be filled inside the try block and still be read after it.
  std::optional<TPatchOutcome> patched;
  try {
    patched = PatchResolution(resolution, files, PatchLockWait, TPatchWrites::UnlessSet);
  } catch (const ERefusedFile&) {
    // This handler has to stand before the EFileSystemError one: handlers are tried in order, and
    // a refused file would otherwise be taken for a plain access failure.
    throw;  // its text names the file and says why
  } catch (const EFileSystemError& e) {
    // The window says "File access denied."; here the player is told which file and what to do.
    if (e.ErrorCode() != FileErrorCode::AccessDenied) throw;
    // The error code alone does not say why access was denied, so the file is examined afterwards
    // to choose the message.
    const TFileInfo info = files.Examine(TargetFileName);
    if (!info.ReadOnly) {
      // Neither known reason applies, so the original exception goes on to the caller with its own
      // text.
      if (info.NotWritableWhy.empty()) throw;
      err << "dornvex-cli: " << info.NotWritableWhy << "; nothing changed\n";
      return ExitRefused;
    }
    err << "dornvex-cli: " << InFolder(TargetFileName) << " is read-only: make it writable ("
        << Words.MakeWritable << ") to patch it; nothing changed\n";
    return ExitRefused;
  }
  // The value is set here, because every path through the handlers above returns or throws.
  const TPatchOutcome& outcome = *patched;
  switch (outcome.Kind) {
    case TPatchOutcome::TKind::Patched:
    case TPatchOutcome::TKind::AlreadySet: break;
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
    case TPatchOutcome::TKind::Busy: return Busy(err, outcome.Holder);
    case TPatchOutcome::TKind::NoChoice:
    case TPatchOutcome::TKind::UnknownChoice: return ExitUsage;  // not for a pair of values
  }
  // The remarks are joined with commas. Setting a native 1234x777 that the table lacks and the
  // file already holds gives "(the display's resolution, not one of the window's choices, already
  // so: nothing was written)".
  std::string note = native ? "the display's resolution" : "";
  if (!FindResolution(resolution)) {
    note += (note.empty() ? "" : ", ") + std::string("not one of the window's choices");
  }
  // Written again, the backup would become a copy of this very file.
  if (outcome.Kind == TPatchOutcome::TKind::AlreadySet) {
    note += (note.empty() ? "" : ", ") + std::string("already so: nothing was written");
  }
  out << outcome.Message << (note.empty() ? "" : " (" + note + ")") << '\n';
  return ExitOk;
}

int RunStatus(bool json, TOutput& out) {
  TFileRoutines& files = PlatformFileRoutines();
  const TGameFileState target = InspectGameFile(files, TargetFileName);
  const TGameFileState backup = InspectGameFile(files, BackupFileName);
  const std::optional<TBackupMatch> match = CompareBackup(files, target, backup);
  // Only asked of a display that is there: status on a server says nothing about it.
  const std::optional<TResolution> native = NativeResolution().Resolution;
  // Three states: empty when the display or the stored resolution is unknown, otherwise whether
  // width and height both agree.
  std::optional<bool> holdsNative;
  if (native && target.Resolution) {
    holdsNative =
        target.Resolution->Width == native->Width && target.Resolution->Height == native->Height;
  }
  // Tests first whether there is a value, then the value itself, so an unknown answer becomes null
  // and not false.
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
    // Unlike the JSON, which keeps its keys and writes null, the text leaves out a line whose
    // answer is unknown.
    out << "Folder:  " << CurrentFolder() << '\n'
        << TargetFileName << ": " << DescribeFile(target) << '\n'
        << BackupFileName << ": " << DescribeFile(backup) << '\n';
    if (match) {
      out << BackupFileName << " matches " << TargetFileName
          << " apart from the resolution: " << (match->Matches ? "yes" : "no, " + match->Why)
          << '\n';
    }
    // holdsNative is filled only when native is, so *native can be read here without another test.
    if (holdsNative) {
      out << TargetFileName << " holds the display's resolution (" << ResolutionCaption(*native)
          << "): " << (*holdsNative ? "yes" : "no") << '\n';
    }
  }
  // The target's presence alone decides the status: a missing or differing backup, or a target
  // that is too short, still gives ExitOk. A folder bearing the target's name counts as missing.
  return target.Presence == TPresence::Present ? ExitOk : ExitTargetMissing;
}

int RunRestore(bool force, TOutput& out, TOutput& err) {
  const std::string nothingChanged = "; nothing changed";
  // Added only to the two refusals that concern checking the backup against the target; a busy
  // game, a missing backup or a read-only target gets no such hint.
  const std::string forceHint = " ('dornvex-cli restore --force' puts it back anyway)";
  using TKind = TRestoreOutcome::TKind;
  const TRestoreOutcome outcome = RestoreBackup(force, PlatformFileRoutines());
  switch (outcome.Kind) {
    case TKind::Restored: break;
    // Why depends on the kind: here it names the program holding the game, while for NotABackup it
    // is the reason the check failed.
    case TKind::Busy: return Busy(err, outcome.Why);
    case TKind::BackupMissing:
      err << "dornvex-cli: no " << InFolder(BackupFileName) << ": nothing to restore\n";
      return ExitRefused;
    case TKind::TargetReadOnly:
      err << "dornvex-cli: " << InFolder(TargetFileName) << " is read-only: make it writable ("
          << Words.MakeWritable << ") to restore it" << nothingChanged << '\n';
      return ExitRefused;
    case TKind::TargetMissing:
      err << "dornvex-cli: no " << InFolder(TargetFileName) << ", so " << BackupFileName
          << " cannot be checked against it" << nothingChanged << forceHint << '\n';
      return ExitTargetMissing;
    case TKind::NotABackup:
      err << "dornvex-cli: " << InFolder(BackupFileName) << " is not a backup of this "
          << TargetFileName << ": " << outcome.Why << nothingChanged << forceHint << '\n';
      return ExitRefused;
  }
  out << "Restored " << TargetFileName << " from " << BackupFileName;
  // Without a resolution in the outcome the line simply ends after the backup's name.
  if (outcome.Resolution) out << ": resolution " << DescribeResolution(*outcome.Resolution);
  out << '\n';
  return ExitOk;
}

std::string FailureText(const EFileSystemError& failure) {
  // A sharing violation names no file, and a file held open cannot be replaced either, which
  // Windows calls access denied: the failure may have met either file, so each is opened as the
  // command opens it (nothing is written) to find the one another program holds.
  using FileErrorCode::AccessDenied, FileErrorCode::InUse;
  // Other codes already have their final text, so no file is opened for them.
  if (failure.ErrorCode() != InUse && failure.ErrorCode() != AccessDenied) return failure.what();
  TFileRoutines& files = PlatformFileRoutines();
  // The target is tried first, so when both files are held the message names the target.
  for (const char* name : {TargetFileName, BackupFileName}) {
    try {
      // Closed at once, as only the success or failure of opening matters. A file that does not
      // exist is passed over.
      if (files.FileExists(name)) files.OpenExistingShared(name)->Close();
    } catch (const EFileSystemError& e) {
      // A different failure on one file proves nothing about who holds it, so the search moves on
      // to the next name.
      if (e.ErrorCode() != InUse) continue;
      return InFolder(name) +
             " is open in another program, which does not let Dornvex change it (the game "
             "itself, perhaps): close that program and try again";
    }
  }
  // No file was found in use, perhaps because the other program has let go in the meantime, so the
  // original failure's text stands.
  return failure.what();
}
