/*
 * Maps an error code to its message, from a fixed table or else built around the number.
 */
#include "FileRoutines.h"

namespace {

const char* OwnText(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    // Null makes FileErrorText build the numbered text.
    default: return nullptr;
  }
}

}  // namespace

std::string FileErrorText(int code, std::string_view hostReason) {
  // A table text drops hostReason: code 5 gives "File access denied" with or without one.
  if (const char* text = OwnText(code)) return text;
  std::string text = "I/O error " + std::to_string(code);
  if (!hostReason.empty()) text += " (" + std::string(hostReason) + ")";
  return text;
}

// No host reason is passed here, so 112 reads "I/O error 112".
EFileSystemError::EFileSystemError(int code) : EFileSystemError(code, FileErrorText(code)) {}

EFileSystemError::EFileSystemError(int code, const std::string& text)
    : std::runtime_error(text), FCode(code) {}
