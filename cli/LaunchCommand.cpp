#include "LaunchCommand.h"

#include <exception>
#include <optional>
#include <string>

#include "AsciiCase.h"
#include "FileRoutines.h"
#include "Folders.h"
#include "Launch.h"
#include "PatchCommand.h"
#include "Platform.h"
#include "ResolutionTable.h"

namespace {

// The game's folder as the command's arguments name it: that of the first one called kvz.exe.
// An argument without a folder names the current one.
std::optional<std::string> FolderFromArguments(const std::vector<std::string>& command) {
  for (const std::string& word : command) {
    const std::size_t cut = word.find_last_of(FolderSeparators);
    const std::size_t nameAt = cut == std::string::npos ? 0 : cut + 1;
    if (!SameIgnoringAsciiCase(std::string_view(word).substr(nameAt), TargetFileName)) continue;
    if (cut == std::string::npos) return ".";
    return cut == 0 ? word.substr(0, 1) : word.substr(0, cut);
  }
  return std::nullopt;
}

std::string InFolder() {
  return std::string(TargetFileName) + " in " + CurrentFolder();
}

// Enters the game's folder; on failure, why.
std::optional<std::string> EnterGameFolder(const TCommandLine& line) {
  std::string why;
  const auto enter = [&](const std::string& folder) -> std::optional<std::string> {
    if (ChangeFolder(folder, why)) return std::nullopt;
    return "could not enter the folder '" + folder + "': " + why;
  };
  if (!line.Folders.empty()) {
    for (const std::string& folder : line.Folders) {
      if (auto failed = enter(folder)) return failed;
    }
    return std::nullopt;
  }
  if (const auto folder = FolderFromArguments(line.Launch)) return enter(*folder);
  if (PlatformFileRoutines().FileExists(TargetFileName)) return std::nullopt;
  if (const auto folder = EnvironmentValue("STEAM_COMPAT_INSTALL_PATH")) return enter(*folder);
  return "no " + InFolder() +
         ", and neither the command's arguments nor STEAM_COMPAT_INSTALL_PATH name a game "
         "folder (give it with -C DIR)";
}

// Why the patch of the game's folder was not made; nothing when it was, or was not needed.
std::optional<std::string> PatchGame(TResolution resolution) {
  TFileRoutines& files = PlatformFileRoutines();
  using TKind = TPatchOutcome::TKind;
  try {
    const TPatchOutcome outcome =
        PatchResolution(resolution, files, PatchLockWait, TPatchWrites::OnlyChanges);
    switch (outcome.Kind) {
      case TKind::Patched:
      case TKind::AlreadySet: return std::nullopt;
      case TKind::TargetMissing: return "no " + InFolder();
      case TKind::TargetTooSmall:
        return InFolder() + " has " + std::to_string(outcome.Size) +
               " bytes, too few to hold a resolution";
      case TKind::Busy:
        return "another program kept patching " + InFolder() + " for " +
               std::to_string(PatchLockWait.count() / 1000) + " s";
      case TKind::NoChoice:
      case TKind::UnknownChoice: break;  // only for the window's captions
    }
    return "internal error";
  } catch (const EFileSystemError& e) {
    if (e.ErrorCode() == FileErrorCode::AccessDenied && !dynamic_cast<const ERefusedFile*>(&e)) {
      const TFileInfo info = files.Examine(TargetFileName);
      if (info.ReadOnly) return InFolder() + " is read-only";
      if (!info.NotWritableWhy.empty()) return info.NotWritableWhy;
    }
    // A failure to open the game says only what the system said: which file is ours to tell.
    const std::string what = e.what();
    if (what.find(TargetFileName) == std::string::npos &&
        what.find(BackupFileName) == std::string::npos) {
      return InFolder() + ": " + what;
    }
    return what;
  }
}

// Why the resolution was not set before the game; nothing when it is in place.
std::optional<std::string> SetResolution(const TCommandLine& line) {
  std::optional<TResolution> resolution = ParseResolution(line.Caption);
  if (line.Caption == "native") {
    const TNativeResolution native = NativeResolution();
    if (!native.Resolution) return "cannot ask the display's resolution: " + native.Why;
    resolution = native.Resolution;
  }
  if (!resolution) return "'" + line.Caption + "' is not a resolution";
  if (auto failed = EnterGameFolder(line)) return failed;
  return PatchGame(*resolution);
}

// One line, whatever the names in it hold.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

bool IsLaunchResolution(const std::string& word) {
  return word == "native" || ParseResolution(word).has_value();
}

int RunLaunch(const TCommandLine& line, TOutput& err) {
  TStartFolder start;
  std::optional<std::string> failed;
  try {
    failed = SetResolution(line);
  } catch (const std::exception& e) {
    failed = e.what();
  } catch (...) {
    failed = "internal error";
  }
  if (failed) {
    err << "dornvex-cli: the resolution was not set: " << OneLine(*failed)
        << "; starting the game anyway\n";
  }
  if (std::string why; !start.Return(why)) {
    err << "dornvex-cli: could not go back to the folder the game was started in (" << OneLine(why)
        << "); starting it in " << OneLine(CurrentFolder()) << '\n';
  }
  return RunGame(line.Launch, err);
}
