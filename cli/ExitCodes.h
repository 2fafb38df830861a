#pragma once
// dornvex-cli's exit status. Scripts branch on these, so a value never changes meaning. The
// meanings below are what --help prints; the manual page's EXIT STATUS says the same words
// (tests/cli/cli_test.py keeps the two equal).

enum TExitCode : int {
  ExitOk = 0,
  ExitFileError = 1,      // a file could not be read or written; the reason is on stderr
  ExitUsage = 2,          // bad command line or unknown resolution; nothing was touched
  ExitTargetMissing = 3,  // no kvz.exe in the folder ("File Not Found !")
  ExitRefused = 4,        // refused, nothing changed: kvz.exe too small or read-only, a link or
                          // device Dornvex will not touch, the game busy, restore refused
};

struct TExitCodeMeaning {
  TExitCode Code;
  const char* Meaning;
};

inline constexpr TExitCodeMeaning ExitCodeMeanings[] = {
    {ExitOk, "Done."},
    {ExitFileError,
     "A file could not be read or written, or the folder given with -C could not be entered; "
     "the reason is on standard error. What was done before the failure stays done: a backup "
     "already made remains."},
    {ExitUsage,
     "Bad command line (unknown command or option, missing or extra argument, an empty folder), "
     "a resolution that is not WIDTHxHEIGHT with both from 1 to 65535, or set native with no "
     "display to ask; nothing was touched."},
    {ExitTargetMissing,
     "kvz.exe is not in the folder (set, status, and restore without --force), or find found no "
     "game folder (or, with --libraries, no Steam library)."},
    {ExitRefused,
     "Refused, nothing changed: kvz.exe is too small to hold a resolution or read-only, kvz.exe "
     "or kvz.bak is a link or device Dornvex will not touch, restore found kvz.bak missing or not "
     "a backup of kvz.exe, or another program kept patching kvz.exe for 5 s."},
};
