// The program's resources as Windows keeps them in the executable: RCDATA for files, and the
// icon group for the icon, which is handed out in the .ico layout so every platform reads the
// same bytes for the same name.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/Resources.h"

namespace {

using TBytes = std::span<const std::uint8_t>;

// Windows finds "tform1" as TFORM1; our names are all upper case (the build insists), so a
// name that is not can never be one of ours.
std::optional<std::wstring> ResourceName(std::string_view name) {
  if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) return std::nullopt;
  std::wstring wide;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
    wide.push_back(static_cast<wchar_t>(c));
  }
  return wide;
}

std::optional<TBytes> Load(const wchar_t* name, const wchar_t* type) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (!found) return std::nullopt;
  const DWORD size = SizeofResource(nullptr, found);
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    if (size == 0) return TBytes{};
    return std::nullopt;
  }
  return TBytes(static_cast<const std::uint8_t*>(data), size);
}

std::uint16_t Word(TBytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutDword(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  PutWord(out, at, value & 0xFFFF);
  PutWord(out, at + 2, value >> 16);
}

// An icon group resource lists its images by resource id (14-byte entries); an .ico file lists
// them by offset (16-byte entries) with the images following the directory.
std::optional<std::vector<std::uint8_t>> IconFile(TBytes group) {
  constexpr std::size_t HeaderSize = 6, GroupEntrySize = 14, FileEntrySize = 16;
  if (group.size() < HeaderSize) return std::nullopt;
  const std::size_t count = Word(group, 4);
  if (group.size() < HeaderSize + count * GroupEntrySize) return std::nullopt;

  std::vector<std::uint8_t> file(HeaderSize + count * FileEntrySize);
  std::memcpy(file.data(), group.data(), HeaderSize);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = HeaderSize + i * GroupEntrySize;
    const std::size_t to = HeaderSize + i * FileEntrySize;
    const auto image = Load(MAKEINTRESOURCEW(Word(group, from + 12)), RT_ICON);
    if (!image) return std::nullopt;
    std::memcpy(&file[to], &group[from], 8);  // size, colours, planes, bits per pixel
    PutDword(file, to + 8, static_cast<std::uint32_t>(image->size()));
    PutDword(file, to + 12, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), image->begin(), image->end());
  }
  return file;
}

}  // namespace

std::optional<TBytes> FindProgramResource(std::string_view name) {
  const auto wideName = ResourceName(name);
  if (!wideName) return std::nullopt;
  if (const auto bytes = Load(wideName->c_str(), RT_RCDATA)) return bytes;

  // Icon files are put together once and kept for the life of the program, like the resources.
  // The program has one thread, the user interface's.
  // A list: a program has one icon group or two. Moving a vector keeps its bytes where they are.
  static std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> iconFiles;
  for (const auto& [iconName, bytes] : iconFiles) {
    if (iconName == *wideName) return TBytes(bytes);
  }
  const auto group = Load(wideName->c_str(), RT_GROUP_ICON);
  if (!group) return std::nullopt;
  auto file = IconFile(*group);
  if (!file) return std::nullopt;
  iconFiles.emplace_back(*wideName, std::move(*file));
  return TBytes(iconFiles.back().second);
}
