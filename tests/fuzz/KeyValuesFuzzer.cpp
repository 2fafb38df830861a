// Any bytes given to the reader of Steam's text format, and to the library-list reader above
// it, yield entries within the reader's limits: no crash, no exception, no hang, no runaway
// memory or recursion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "GameFinder.h"
#include "KeyValues.h"

namespace {

constexpr TKeyValuesLimits Limits{};

// Entries sit at depths 0 to MaxDepth: a block there may hold values, but no blocks.
std::size_t Count(const std::vector<TKeyValue>& entries, std::size_t depth) {
  if (depth > Limits.MaxDepth && !entries.empty()) std::abort();
  std::size_t count = entries.size();
  for (const TKeyValue& entry : entries) {
    if (!entry.IsBlock && !entry.Children.empty()) std::abort();
    if (entry.IsBlock && !entry.Value.empty()) std::abort();
    count += Count(entry.Children, depth + 1);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (Count(ParseKeyValues(text), 0) > Limits.MaxEntries) std::abort();
  for (const std::string& path : LibraryPathsIn(text)) {
    if (path.empty()) std::abort();
  }
  return 0;
}
