#pragma once
// What the finder asks of the platform beyond std::filesystem, in posix/ or win32/.
// C stdio rather than streams keeps iostreams out of the programs that link the finder.

#include <cstddef>
#include <filesystem>
#include <string>

// Up to limit bytes from the start of the file; nothing when it cannot be read.
std::string ReadFileStart(const std::filesystem::path& name, std::size_t limit);
