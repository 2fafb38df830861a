#include "FindCommand.h"

#include <string>
#include <vector>

#include "ExitCodes.h"
#include "GameFinder.h"
#include "Json.h"

TFindReport FindReport(bool json, bool libraries) {
  const TGameSearch search = PlatformGameSearch();
  // UTF-8 on both platforms: the finder leaves out a Windows name without a UTF-8 form.
  const std::vector<std::string> names =
      libraries ? FindSteamLibraries(search.SteamRoots) : FindGameFolders(search);

  TFindReport report{.Output = {}, .Error = {}, .Status = ExitOk};
  if (json) {
    report.Output =
        std::string("{\"version\":1,\"") + (libraries ? "libraries" : "folders") + "\":[";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) report.Output += ',';
      report.Output += JsonString(names[i]);
    }
    report.Output += "]}\n";
  } else {
    for (const std::string& name : names) report.Output += name + '\n';
  }
  if (names.empty()) {
    report.Status = ExitTargetMissing;
    report.Error = libraries ? "dornvex-cli: no Steam library found\n"
                             : "dornvex-cli: no game folder found: no kvz.exe in the Steam "
                               "libraries or in the folders DORNVEX_GAME_DIRS lists; name the "
                               "folder your games are in (DORNVEX_GAME_DIRS=~/Games dornvex-cli "
                               "find), or give the game's folder to -C (dornvex-cli -C "
                               "/path/to/game set 1920x1080)\n";
  }
  return report;
}
