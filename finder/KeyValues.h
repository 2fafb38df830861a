#pragma once
// A reader for the KeyValues text format Steam keeps its settings in (libraryfolders.vdf among
// them): quoted or bare keys, each followed by a value or by a block of entries in braces,
// "//" comments, backslash escapes in quoted text, and conditions such as [$WIN32] after an
// entry, which are skipped.
//
// The files come from outside the program and may be cut short by a full disk or mangled by
// hand: the reader never throws on bad input and stops at the first damage, keeping the entries
// it read before it (those of an unfinished block included). Depth, size and entry count are
// bounded so that no file makes it recurse or allocate without limit.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TKeyValue {
  std::string Key;
  std::string Value;  // empty for a block
  bool IsBlock = false;
  std::vector<TKeyValue> Children;  // a block's entries, in file order
};

struct TKeyValuesLimits {
  std::size_t MaxBytes = 1 << 20;  // a longer text is not Steam's: it yields nothing
  std::size_t MaxDepth = 32;       // blocks nested deeper end the reading
  std::size_t MaxEntries = 1 << 16;
};

std::vector<TKeyValue> ParseKeyValues(std::string_view text, const TKeyValuesLimits& limits = {});

// The first entry whose key equals key, ignoring ASCII case as Steam does; null when none.
const TKeyValue* FindKey(const std::vector<TKeyValue>& entries, std::string_view key);
