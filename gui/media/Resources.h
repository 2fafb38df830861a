#pragma once
// Resources built into the executable (the form description "TFORM1", the icon group
// "MAINICON"). The build generates the table from files named in CMake
// (dornvex_embed_resources), so the program finds them without touching the disk.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The bytes of the named resource, or nothing if the program has none of that name.
std::optional<std::span<const std::uint8_t>> FindProgramResource(std::string_view name);
