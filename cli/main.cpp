// dornvex-cli: the window's Patch command from a terminal, with status and restore, for
// launcher scripts, handhelds without a mouse and SSH sessions.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "FileRoutines.h"
#include "FindCommand.h"
#include "Folders.h"
#include "LaunchCommand.h"
#include "Output.h"
#include "Platform.h"
#include "ResolutionTable.h"

namespace {

using TCommand = TCommandLine::TCommand;

int Run(const TCommandLine& line, TResolution resolution, TOutput& out, TOutput& err) {
  switch (line.Command) {
    case TCommand::Help: out << HelpText(line.Topic); return ExitOk;
    case TCommand::Version: out << "dornvex-cli " DORNVEX_VERSION "\n"; return ExitOk;
    case TCommand::List: return RunList(out);
    case TCommand::Set: return RunSet(resolution, line.Caption == "native", out, err);
    case TCommand::Status: return RunStatus(line.Json, out);
    case TCommand::Restore: return RunRestore(line.Force, out, err);
    case TCommand::Find: return RunFind(line.Json, line.Libraries, out, err);
    case TCommand::Launch: return RunLaunch(line, err);
  }
  return ExitUsage;
}

// The values set is to write, worked out before any folder is entered or file looked at, so a
// mistyped resolution or a missing display changes nothing.
std::optional<TResolution> ResolutionToSet(const std::string& text, TOutput& err) {
  if (text == "native") {
    const TNativeResolution native = NativeResolution();
    if (!native.Resolution) {
      err << "dornvex-cli: cannot set the display's resolution: " << native.Why
          << "; give it as WIDTHxHEIGHT, for example 'dornvex-cli set 1920x1080'\n";
    }
    return native.Resolution;
  }
  const auto resolution = ParseResolution(text);
  if (!resolution) {
    err << "dornvex-cli: '" << text
        << "' is not a resolution: give it as WIDTHxHEIGHT, each from 1 to 65535, for example "
           "'dornvex-cli set 2560x1440' ('dornvex-cli list' prints the window's choices)\n";
  }
  return resolution;
}

int Main(const std::vector<std::string>& args, TOutput& out, TOutput& err) {
  TCommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const EUsageError& e) {
    err << "dornvex-cli: " << e.what() << '\n' << UsageText;
    return ExitUsage;
  }
  // Help is given wherever it is asked for, even with a -C folder that is not there.
  if (line.Command == TCommand::Help || line.Command == TCommand::Version) {
    return Run(line, {}, out, err);
  }
  // The game starts whatever happens to the patch, in the folder it was started in.
  if (line.Command == TCommand::Launch) return Run(line, {}, out, err);
  TResolution resolution{};
  if (line.Command == TCommand::Set) {
    const auto wanted = ResolutionToSet(line.Caption, err);
    if (!wanted) return ExitUsage;
    resolution = *wanted;
  }

  for (const std::string& folder : line.Folders) {
    if (std::string why; !ChangeFolder(folder, why)) {
      err << "dornvex-cli: Could not change to folder '" << folder << "': " << why << ".\n";
      return ExitFileError;
    }
  }

  try {
    return Run(line, resolution, out, err);
  } catch (const ERefusedFile& e) {
    // A file Dornvex will not touch (a link another user may have placed, a device): the text
    // names it and says what to do; nothing was changed.
    out.Flush();
    err << "dornvex-cli: " << e.what() << ".\n";
    return ExitRefused;
  } catch (const EFileSystemError& e) {
    // The reason, with the full stop the window's error box adds.
    out.Flush();
    err << "dornvex-cli: " << FailureText(e) << ".\n";
    return ExitFileError;
  } catch (const std::exception& e) {
    // Anything else the library throws, said the same way.
    out.Flush();
    err << "dornvex-cli: " << e.what() << ".\n";
    return ExitFileError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TOutput out(TStream::Output), err(TStream::Error);
  int status = Main(ProgramArguments(argc, argv), out, err);
  // A full disk or closed pipe behind stdout must not pass for success.
  if (!out.Flush() && status == ExitOk) {
    err << "dornvex-cli: Could not write the output.\n";
    status = ExitFileError;
  }
  err.Flush();
  KeepOwnConsoleOpen();
  return status;
}
