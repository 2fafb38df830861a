#pragma once
// The Patch command itself, free of any user interface: it checks that "kvz.exe" is in the
// current folder, copies it to "kvz.bak", writes the chosen resolution into it and returns what
// the user is to be told. Each front end presents the outcome its own way (the window in a
// message box, the command line on standard output with an exit code).
//
// From before the backup until the target is closed, the command holds the target's patch lock,
// so a second instance on the same game waits and then patches the complete file.
//
// File-system failures leave as EFileSystemError, after the target has been closed; what was
// already done stays done. A backup that fails, or that is in place but could not be made sure
// to survive a power loss, stops the command before anything is written.

#include <string>

#include "FileRoutines.h"
#include "ResolutionTable.h"

inline constexpr const char* TargetFileName = "kvz.exe";
inline constexpr const char* BackupFileName = "kvz.bak";

struct TPatchOutcome {
  enum class TKind {
    Patched,         // the resolution is written; Message confirms it
    TargetMissing,   // no "kvz.exe" here (or not a file); nothing was touched
    NoChoice,        // the caption was empty
    UnknownChoice,   // the caption is not in the table; nothing to say, nothing written
    TargetTooSmall,  // the file cannot hold the patch site; nothing was changed
  };
  TKind Kind;
  std::string Message;     // the text to show the user; empty for UnknownChoice
  std::uint64_t Size = 0;  // TargetTooSmall: the target's size in bytes
};

// The window's command: caption is one of the table's (or empty, or anything else the list's
// text may hold). A caption the table offers is patched by the command below.
TPatchOutcome PatchResolution(const std::string& caption, TFileRoutines& files);

// The same command for any pair of values, offered by the table or not: the same checks, backup,
// writes and confirmation, which names the pair in the caption's form.
TPatchOutcome PatchResolution(TResolution resolution, TFileRoutines& files);
