#pragma once
// The Patch command: back up "kvz.exe" in the current folder to "kvz.bak", then write the
// chosen resolution into it.
//
// Expected outcomes (no target, no choice, a target too small to be the game) are told through
// ShowMessage and the call returns normally. File-system failures leave as EFileSystemError,
// after the target has been closed; what was already done stays done.

#include <string>

#include "FileRoutines.h"

inline constexpr const char* TargetFileName = "kvz.exe";
inline constexpr const char* BackupFileName = "kvz.bak";

void ApplyResolution(const std::string& caption);

// The same command on explicit file routines, for tests that inject faults.
void ApplyResolution(const std::string& caption, TFileRoutines& files);
