#include "ResolutionTable.h"

#include <algorithm>

std::optional<TResolutionEntry> FindResolution(std::string_view text) {
  const auto found = std::ranges::find(ResolutionTable, text, &TResolutionEntry::Caption);
  if (found == ResolutionTable.end()) return std::nullopt;
  return *found;
}
