#pragma once
// dornvex-cli find: the game folders the finder knows, for -C and for the launcher.

#include <string>
#include <string_view>

struct TFindReport {
  std::string Output;  // the folders, one per line, or the JSON object
  std::string Error;   // why there are none
  int Status;          // ExitOk, or ExitTargetMissing when there are none
};

// The game folders, or with libraries the Steam libraries searched.
TFindReport FindReport(bool json, bool libraries);

// Writes the report to the program's output and error streams, whatever their kind.
template <typename TOut, typename TErr>
int RunFind(bool json, bool libraries, TOut& out, TErr& err) {
  const TFindReport report = FindReport(json, libraries);
  out << report.Output;
  err << report.Error;
  return report.Status;
}
