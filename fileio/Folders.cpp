#include "Folders.h"

std::optional<TFolderListing> ListFolder(const std::string& folder, std::size_t maxEntries) {
  TFolderReader reader(folder);
  if (!reader.IsOpen()) return std::nullopt;
  return reader.Read(maxEntries);
}
