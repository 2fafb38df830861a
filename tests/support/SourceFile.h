#pragma once
// Reads a file of the source tree, such as the real form description or an asset.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> ReadSourceFile(const std::string& relativePath) {
  const std::string path = std::string(DORNVEX_SOURCE_DIR) + "/" + relativePath;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ReadSourceText(const std::string& relativePath) {
  const std::vector<std::uint8_t> bytes = ReadSourceFile(relativePath);
  return {bytes.begin(), bytes.end()};
}
