#pragma once
// The commands of dornvex-cli, run in the current folder. Each writes what the user asked for to
// out and its refusals to err, and returns the exit status (ExitCodes.h). Failures to read or
// write a file leave as EFileSystemError, for main to report.

#include <string>

#include "FileRoutines.h"
#include "Output.h"
#include "ResolutionTable.h"

int RunList(TOutput& out);
// main has checked the values before any file was looked at; native: they are the display's.
int RunSet(TResolution resolution, bool native, TOutput& out, TOutput& err);
int RunStatus(bool json, TOutput& out);
int RunRestore(bool force, TOutput& out, TOutput& err);

// What main says of a failure that left a command: the failure's own text, or for a file that
// another program holds open (Windows' sharing violation) which file it is and what to do.
std::string FailureText(const EFileSystemError& failure);
