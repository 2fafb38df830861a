#pragma once
// Reading kvz.exe and kvz.bak for status and restore, through the same file routines as the
// Patch command: one set of error texts, and the same view of names (case, links). Nothing here
// writes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FileRoutines.h"

struct TStoredResolution {
  std::uint16_t Width;
  std::uint16_t Height;
};

struct TGameFileState {
  enum class TPresence {
    Missing,
    NotAFile,  // a folder or other non-file has the name; the patch treats it as missing
    Present,
  };
  TPresence Presence = TPresence::Missing;
  std::uint64_t Size = 0;
  bool ReadOnly = false;                        // no write permission bit at all, whoever is asking
  std::optional<TStoredResolution> Resolution;  // absent when the file cannot hold the site
};

// The smallest file that holds the whole patch site.
inline constexpr std::uint64_t SiteEnd = 0x561A96;

// Failures leave as EFileSystemError with the platform's code, its text saying which file:
// "Could not read kvz.bak: I/O error 1117 (input/output error)".
TGameFileState InspectGameFile(TFileRoutines& files, const std::string& name);

// Where two files first differ, leaving the four bytes of the patch site out of the comparison;
// nothing when they are equal apart from those. Files of different sizes that agree as far as the
// shorter goes differ at the shorter one's size.
std::optional<std::uint64_t> FirstDifferenceOutsideSite(TFileRoutines& files, const std::string& a,
                                                        const std::string& b);

// The table's caption for the stored values, if the table holds them.
std::optional<std::string_view> CaptionOf(const TStoredResolution& stored);

// "1920x1080", or "1234x5678, not in the list" for values the table does not hold.
std::string DescribeResolution(const TStoredResolution& stored);
