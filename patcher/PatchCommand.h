#pragma once
// The Patch command itself, free of any user interface: it checks that "kvz.exe" is in the
// current folder, copies it to "kvz.bak", writes the chosen resolution into it and returns what
// the user is to be told. Each front end presents the outcome its own way (the window in a
// message box, the command line on standard output with an exit code). Restoring the backup is
// its counterpart, under the same lock.
//
// The command opens the target once, with the game's patch lock, and holds both until it has
// closed it, so a second instance on the same game (or a restore) waits and then patches the
// complete file. It waits a few seconds at most: an instance that is stopped, or stuck on a dead
// drive, must not freeze every other one. The backup is copied from the target it opened, so it
// holds exactly the file it patches.
//
// File-system failures leave as EFileSystemError, after the target has been closed; what was
// already done stays done. A backup that fails, or that is in place but could not be made sure
// to survive a power loss, stops the command before anything is written.

#include <chrono>
#include <optional>
#include <string>

#include "FileRoutines.h"
#include "ResolutionTable.h"

inline constexpr const char* TargetFileName = "kvz.exe";
inline constexpr const char* BackupFileName = "kvz.bak";

// How long a command waits for another instance to finish with the game.
inline constexpr std::chrono::milliseconds PatchLockWait{5000};
inline constexpr const char* PatchLockBusyText =
    "Another program is patching kvz.exe. Nothing was changed.";

struct TPatchOutcome {
  enum class TKind {
    Patched,         // the resolution is written; Message confirms it
    TargetMissing,   // no "kvz.exe" here (or not a file); nothing was touched
    NoChoice,        // the caption was empty
    UnknownChoice,   // the caption is not in the table; nothing to say, nothing written
    TargetTooSmall,  // the file cannot hold the patch site; nothing was changed
    Busy,            // another instance kept the patch lock for all of lockWait; nothing changed
  };
  TKind Kind;
  std::string Message;      // the text to show the user; empty for UnknownChoice
  std::uint64_t Size = 0;   // TargetTooSmall: the target's size in bytes
  std::string Holder = {};  // Busy: who holds the lock ("process 1234 of user bob"), if known
};

// The window's command: caption is one of the table's (or empty, or anything else the list's
// text may hold). A caption the table offers is patched by the command below.
TPatchOutcome PatchCaption(const std::string& caption, TFileRoutines& files,
                           std::chrono::milliseconds lockWait = PatchLockWait);

// The same command for any pair of values, offered by the table or not: the same checks, backup,
// writes and confirmation, which names the pair in the caption's form.
TPatchOutcome PatchResolution(TResolution resolution, TFileRoutines& files,
                              std::chrono::milliseconds lockWait = PatchLockWait);

// Puts kvz.bak back in place of kvz.exe, as a complete copy that is on disk before it takes the
// name. Unless forced, only a kvz.bak that is kvz.exe apart from the resolution: anything else
// may be a file the player wants to keep.
struct TRestoreOutcome {
  enum class TKind {
    Restored,        // kvz.exe is the backup again; Resolution: what it holds, if it holds one
    Busy,            // another instance kept the patch lock for all of lockWait
    BackupMissing,   // no kvz.bak (or not a file): nothing to restore
    TargetReadOnly,  // kvz.exe may not be written
    TargetMissing,   // no kvz.exe to check kvz.bak against (not forced)
    NotABackup,      // kvz.bak is not kvz.exe apart from the resolution (not forced); Why: where
  };
  TKind Kind;
  std::string Why = {};  // NotABackup: where they part; Busy: who holds the lock, if known
  std::optional<TResolution> Resolution = {};
};
// Nothing is changed but on Restored. File-system failures leave as EFileSystemError (an
// ERefusedFile where a file may not be touched), naming what failed.
TRestoreOutcome RestoreBackup(bool force, TFileRoutines& files,
                              std::chrono::milliseconds lockWait = PatchLockWait);
