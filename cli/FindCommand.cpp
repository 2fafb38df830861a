#include "FindCommand.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ExitCodes.h"
#include "GameFinder.h"

namespace fs = std::filesystem;

namespace {

// The length of the UTF-8 sequence text starts with, or 0 when it does not start with one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8SequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto within = [&](std::size_t i, unsigned low, unsigned high) {
    return i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return within(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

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

std::string JsonBytesString(std::string_view text) {
  constexpr const char* hex = "0123456789abcdef";
  std::string quoted = "\"";
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceAt(text);
    const auto c = static_cast<unsigned char>(text[0]);
    if (length == 0) {
      quoted += "\\udc";
      quoted += hex[c >> 4];
      quoted += hex[c & 15];
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      quoted += "\\u00";
      quoted += hex[c >> 4];
      quoted += hex[c & 15];
    } else {
      quoted.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return quoted + "\"";
}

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
      report.Output += (i ? "," : "") + JsonBytesString(names[i]);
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
