#pragma once
// The commands of dornvex-cli, run in the current folder. Each writes what the user asked for to
// out and its refusals to err, and returns the exit status (ExitCodes.h). Failures to read or
// write a file leave as EFileSystemError, for main to report.

#include <iosfwd>
#include <string>

int RunList(std::ostream& out);
// caption must be one of the table's; main has checked it before any file was looked at.
int RunSet(const std::string& caption, std::ostream& out, std::ostream& err);
int RunStatus(bool json, std::ostream& out);
int RunRestore(bool force, std::ostream& out, std::ostream& err);
