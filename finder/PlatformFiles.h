#pragma once
// What the finder asks of the platform's file system, in posix/ or win32/. Names are UTF-8 on
// both platforms, as the finder hands them on; what cannot be read is passed over, as the finder
// reports no errors. C stdio and the system's own folder listing rather than streams and
// std::filesystem keep iostreams and the C++ locale machinery out of the programs that link it.

#include <cstdio>
#include <string>
#include <vector>

struct TFolderEntry {
  enum class TKind { Folder, File, Other };
  std::string Name;  // without the folder's
  TKind Kind;        // of what a link leads to
};

// The entries of folder, "." and ".." left out, in no particular order; nothing when it cannot
// be listed. An entry whose name has no UTF-8 form (Windows) is left out.
std::vector<TFolderEntry> FolderEntries(const std::string& folder);

// folder as one identity, absolute and with links resolved; empty when it is not there or is
// not a folder.
std::string ResolvedFolder(const std::string& folder);

// The file opened for reading in binary, as fopen does; nullptr when it cannot be.
std::FILE* OpenFileForReading(const std::string& name);
