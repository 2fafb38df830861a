#pragma once
// A fresh folder under the system's temp folder, made the current directory for the life of
// the object (the patcher works on names relative to it) and removed afterwards. Standard C++
// only, so the same tests run against every platform's file routines.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

class TTempDir {
 public:
  TTempDir() {
    std::random_device entropy;
    std::mt19937_64 random(
        entropy() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
      auto candidate = base / ("dornvex-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) FPath = std::move(candidate);
    }
    if (FPath.empty()) throw std::runtime_error("cannot make a temporary folder");
    FPrevious = std::filesystem::current_path();
    std::filesystem::current_path(FPath);
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(FPrevious, ignored);
    // Read-only files would stop the removal on Windows.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FPath, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
  std::filesystem::path FPrevious;
};

using TBytes = std::vector<unsigned char>;

inline TBytes RandomBytes(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  TBytes bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// In blocks: a character at a time takes seconds for a game-sized file in a debug build.
inline TBytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  TBytes bytes;
  std::vector<char> block(1 << 16);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
  }
  return bytes;
}

// Takes away every write permission: the platform's read-only attribute on Windows.
inline void MakeReadOnly(const std::filesystem::path& path) {
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

inline std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

// Everything below a folder, names with their bytes (folders as "d"), to see that nothing there
// changed.
inline std::map<std::string, TBytes> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, TBytes> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    tree[name] = entry.is_regular_file() ? ReadFile(entry.path()) : TBytes{'d'};
  }
  return tree;
}
