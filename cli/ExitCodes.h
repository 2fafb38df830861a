#pragma once
// dornvex-cli's exit status, as --help and the manual page list it. Scripts branch on these, so
// a value never changes meaning.

enum TExitCode : int {
  ExitOk = 0,
  ExitFileError = 1,      // a file could not be read or written; the reason is on stderr
  ExitUsage = 2,          // bad command line or unknown resolution; nothing was touched
  ExitTargetMissing = 3,  // no kvz.exe in the folder ("File Not Found !")
  ExitRefused = 4,        // refused, nothing changed: kvz.exe too small or read-only, a link or
                          // device Dornvex will not touch, the game busy, restore refused
};
