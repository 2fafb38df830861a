#pragma once
// Reading kvz.exe and kvz.bak for status and restore, with standard C++ streams only. Nothing
// here writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// A file that could not be examined; the text says which file and why.
class EReadError : public std::runtime_error {
 public:
  EReadError(const std::filesystem::path& name, std::error_code code);
};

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

TGameFileState InspectGameFile(const std::filesystem::path& name);

// Where two files first differ, leaving the four bytes of the patch site out of the comparison;
// nothing when they are equal apart from those. Files of different sizes that agree as far as the
// shorter goes differ at the shorter one's size.
std::optional<std::uint64_t> FirstDifferenceOutsideSite(const std::filesystem::path& a,
                                                        const std::filesystem::path& b);

// The table's caption for the stored values, if the table holds them.
std::optional<std::string_view> CaptionOf(const TStoredResolution& stored);

// "1920x1080", or "1234x5678, not in the list" for values the table does not hold.
std::string DescribeResolution(const TStoredResolution& stored);
