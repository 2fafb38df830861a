#include "FindCommand.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "ExitCodes.h"
#include "GameFinder.h"
#include "Json.h"
#include "Words.h"

namespace {

// Why the list may be short, for the player: where the search stopped and which limit it met.
std::string StopText(const TSearchStop& stop, const TSearchLimits& limits) {
  std::string text = "dornvex-cli: find stopped ";
  switch (stop.Reason) {
    case TSearchStop::TReason::Time:
      text +=
          "after " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.MaxTime).count()) +
          " s, while searching " + stop.Place;
      break;
    case TSearchStop::TReason::Folders:
      text +=
          "searching " + stop.Place + " after " + std::to_string(limits.MaxFolders) + " folders";
      break;
    case TSearchStop::TReason::Entries:
      text += "searching " + stop.Place + " after " + std::to_string(limits.MaxEntries) +
              " names in its folders";
      break;
  }
  return text + ": the list may be incomplete (-C DIR takes any game folder)\n";
}

// An example line of Words.h as a phrase of a sentence.
std::string TrimmedExample(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  const std::size_t last = line.find_last_not_of('\n');
  return std::string(line.substr(first, last + 1 - first));
}

}  // namespace

TFindReport FindReport(bool json, bool libraries) {
  const TGameSearch search = PlatformGameSearch();
  const TSearchLimits limits;
  // UTF-8 on both platforms: the finder leaves out a Windows name without a UTF-8 form.
  TGameFolders found;
  if (libraries) {
    found.Folders = FindSteamLibraries(search.SteamRoots);
  } else {
    found = FindGameFolders(search, limits);
  }
  const std::vector<std::string>& names = found.Folders;

  TFindReport report{.Output = {}, .Error = {}, .Status = ExitOk};
  if (json) {
    report.Output =
        std::string("{\"version\":1,\"") + (libraries ? "libraries" : "folders") + "\":[";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) report.Output += ',';
      report.Output += JsonString(names[i]);
    }
    // Only there when it is true, so a complete search prints what it always printed.
    report.Output += found.Stopped ? "],\"stoppedEarly\":true}\n" : "]}\n";
  } else {
    for (const std::string& name : names) report.Output += name + '\n';
  }
  if (found.Stopped) report.Error = StopText(*found.Stopped, limits);
  if (names.empty()) {
    report.Status = ExitTargetMissing;
    report.Error += libraries ? "dornvex-cli: no Steam library found\n"
                              : std::string(
                                    "dornvex-cli: no game folder found: no kvz.exe in "
                                    "the Steam libraries or in the folders "
                                    "DORNVEX_GAME_DIRS lists; name the folder your games "
                                    "are in (") +
                                    TrimmedExample(Words.GameDirsExample) +
                                    "), or give the game's folder to -C (dornvex-cli -C " +
                                    Words.ExamplePath + " set 1920x1080)\n";
  }
  return report;
}
