#pragma once
// What kvz.exe and kvz.bak hold, read through the same file routines as the Patch command: one
// set of error texts, and the same view of names (case, links). Nothing here writes.

#include <cstdint>
#include <optional>
#include <string>

#include "FileRoutines.h"
#include "ResolutionTable.h"

struct TGameFileState {
  enum class TPresence {
    Missing,
    NotAFile,  // a folder or other non-file has the name; the patch treats it as missing
    Present,
  };
  TPresence Presence = TPresence::Missing;
  std::uint64_t Size = 0;
  bool ReadOnly = false;       // no write permission bit at all, whoever is asking
  std::string NotWritableWhy;  // what else keeps this user from patching it (TFileInfo's)
  // Not read, as the file routines refuse it (a link another user may have put there, a file
  // with other names in a shared folder): RefusedWhy says why, naming the file.
  bool Refused = false;
  std::string RefusedWhy;
  std::optional<TResolution> Resolution;  // absent when the file cannot hold the site
};

// Failures leave as EFileSystemError with the platform's code, its text saying which file:
// "Could not read kvz.bak: I/O error 1117 (input/output error)".
TGameFileState InspectGameFile(TFileRoutines& files, const std::string& name);

// Whether kvz.bak is a backup of kvz.exe: equal to it apart from the patch site.
struct TBackupMatch {
  bool Matches;
  std::string Why;  // when it does not: where they part ("they differ at offset 0x10, ...")
};
// Nothing when either file is not there to compare.
std::optional<TBackupMatch> CompareBackup(TFileRoutines& files, const TGameFileState& target,
                                          const TGameFileState& backup);

// The same on files already open (kvz.exe and kvz.bak, in that order): nothing when kvz.bak is
// kvz.exe apart from the patch site, else where they part. Reads both from their start.
std::optional<std::string> CompareOpenFiles(TFile& target, TFile& backup);

// Opens a game file for reading, its failure told with the file's name.
std::unique_ptr<TFile> OpenGameFile(TFileRoutines& files, const std::string& name);

// The resolution an open file holds; nothing when it cannot hold the site.
std::optional<TResolution> ReadSite(TFile& file, const std::string& name);

// The table's caption for the values, if the table holds them.
std::optional<std::string_view> CaptionOf(TResolution resolution);

// "1920x1080", or "1234x5678, not in the list" for values the table does not hold.
std::string DescribeResolution(TResolution resolution);
