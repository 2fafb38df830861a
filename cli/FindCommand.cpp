#include "FindCommand.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ExitCodes.h"
#include "GameFinder.h"
#include "Json.h"

namespace fs = std::filesystem;

namespace {

// The folder's name in the bytes the system uses: UTF-8 on both platforms (Windows' UTF-16
// names converted). Nothing for a Windows name that has no UTF-8 form (a lone surrogate).
std::optional<std::string> NameOf(const fs::path& folder) {
  try {
    const std::u8string name = folder.u8string();
    return std::string(name.begin(), name.end());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace


TFindReport FindReport(bool json, bool libraries) {
  const TGameSearch search = PlatformGameSearch();
  const std::vector<fs::path> folders =
      libraries ? FindSteamLibraries(search.SteamRoots) : FindGameFolders(search);
  std::vector<std::string> names;
  for (const fs::path& folder : folders) {
    if (auto name = NameOf(folder)) names.push_back(std::move(*name));
  }

  TFindReport report{.Output = {}, .Error = {}, .Status = ExitOk};
  if (json) {
    report.Output =
        std::string("{\"version\":1,\"") + (libraries ? "libraries" : "folders") + "\":[";
    for (std::size_t i = 0; i < names.size(); ++i) {
      report.Output += (i ? "," : "") + JsonString(names[i]);
    }
    report.Output += "]}\n";
  } else {
    for (const std::string& name : names) report.Output += name + '\n';
  }
  if (names.empty()) {
    report.Status = ExitTargetMissing;
    report.Error = libraries ? "dornvex-cli: no Steam library found\n"
                             : "dornvex-cli: no game folder found: no kvz.exe in the Steam "
                               "libraries or in the folders DORNVEX_GAME_DIRS lists\n";
  }
  return report;
}
