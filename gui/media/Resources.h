#pragma once
// Resources built into the executable (the form description "TFORM1", the icon group
// "MAINICON"), from the files named in CMake (dornvex_embed_resources,
// cmake/EmbedResources.cmake): on Linux a generated table compiled in, on Windows the
// executable's PE resources (ResourcesWin32.cpp). Either way no file is read at run time.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The bytes of the named resource, or nothing if the program has none of that name.
std::optional<std::span<const std::uint8_t>> FindProgramResource(std::string_view name);
