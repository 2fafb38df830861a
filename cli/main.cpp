// dornvex-cli: the window's Patch command from a terminal, with status and restore, for
// launcher scripts, handhelds without a mouse and SSH sessions.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "FileRoutines.h"
#include "FindCommand.h"
#include "GameFiles.h"
#include "ResolutionTable.h"

namespace {

using TCommand = TCommandLine::TCommand;

int Run(const TCommandLine& line) {
  switch (line.Command) {
    case TCommand::Help: std::cout << HelpText; return ExitOk;
    case TCommand::Version: std::cout << "dornvex-cli " DORNVEX_VERSION "\n"; return ExitOk;
    case TCommand::List: return RunList(std::cout);
    case TCommand::Set: return RunSet(line.Caption, std::cout);
    case TCommand::Status: return RunStatus(line.Json, std::cout);
    case TCommand::Restore: return RunRestore(line.Force, std::cout, std::cerr);
    case TCommand::Find: return RunFind(line.Json, line.Libraries, std::cout, std::cerr);
  }
  return ExitUsage;
}

int Main(const std::vector<std::string>& args) {
  TCommandLine line;
  try {
    line = ParseCommandLine(args);
    // Before any folder is entered or file looked at, so a mistyped resolution changes nothing.
    if (line.Command == TCommand::Set && !FindResolution(line.Caption)) {
      std::cerr << "dornvex-cli: unknown resolution '" << line.Caption
                << "'; 'dornvex-cli list' shows the ones it can set\n";
      return ExitUsage;
    }
  } catch (const EUsageError& e) {
    std::cerr << "dornvex-cli: " << e.what() << '\n' << UsageText;
    return ExitUsage;
  }

  for (const std::string& folder : line.Folders) {
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error) {
      std::cerr << "dornvex-cli: Could not change to folder '" << folder << "': " << error.message()
                << ".\n";
      return ExitFileError;
    }
  }

  try {
    return Run(line);
  } catch (const std::exception& e) {
    // EFileSystemError, EReadError and anything else the library throws: the text is the
    // reason, with the full stop the window's error box adds.
    std::cerr << "dornvex-cli: " << e.what() << ".\n";
    return ExitFileError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Main(std::vector<std::string>(argv + 1, argv + argc));
  // A full disk or closed pipe behind stdout must not pass for success.
  if (!std::cout.flush() && status == ExitOk) {
    std::cerr << "dornvex-cli: Could not write the output.\n";
    return ExitFileError;
  }
  return status;
}
