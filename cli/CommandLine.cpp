#include "CommandLine.h"

#include <string_view>

const char* const UsageText =
    "Usage: dornvex-cli [-C DIR] list | set RESOLUTION | status [--json] | restore [--force]\n"
    "       dornvex-cli find [--json] [--libraries]\n"
    "Try 'dornvex-cli --help' for more information.\n";

const char* const HelpText =
    "Usage: dornvex-cli [-C DIR] COMMAND\n"
    "\n"
    "Sets the resolution the game runs at, as the Dornvex window does: works on kvz.exe and\n"
    "kvz.bak in the current folder.\n"
    "\n"
    "Commands:\n"
    "  list               print the resolutions it can set, one per line\n"
    "  set RESOLUTION     copy kvz.exe to kvz.bak, then write RESOLUTION (as 'list' prints it)\n"
    "                     into kvz.exe\n"
    "  status [--json]    show the size and resolution of kvz.exe and kvz.bak and whether\n"
    "                     kvz.bak is a backup of kvz.exe; changes nothing\n"
    "  restore [--force]  put kvz.bak back as kvz.exe; refused unless kvz.bak equals kvz.exe\n"
    "                     apart from the resolution (--force restores it anyway)\n"
    "  find [--json]      list the game folders (with kvz.exe) found in the Steam libraries\n"
    "                     and in the folders DORNVEX_GAME_DIRS lists, one per line, as -C\n"
    "                     takes them (--libraries: the Steam libraries searched instead)\n"
    "\n"
    "Options:\n"
    "  -C DIR, --directory=DIR  work in DIR instead of the current folder\n"
    "  -h, --help               show this help and exit\n"
    "  --version                show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  a file could not be read or written (the reason is on standard error)\n"
    "  2  bad command line or unknown resolution; nothing was touched\n"
    "  3  kvz.exe is not in the folder (find: no game folder found)\n"
    "  4  refused, nothing changed: kvz.exe is too small to hold a resolution, or restore\n"
    "     found kvz.bak missing, kvz.exe read-only, or kvz.bak not a backup of kvz.exe\n";

namespace {

using TCommand = TCommandLine::TCommand;

TCommand CommandNamed(const std::string& name) {
  if (name == "list") return TCommand::List;
  if (name == "set") return TCommand::Set;
  if (name == "status") return TCommand::Status;
  if (name == "restore") return TCommand::Restore;
  if (name == "find") return TCommand::Find;
  throw EUsageError("unknown command '" + name + "'");
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(args[i]);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      line.Command = TCommand::Help;
      return line;
    } else if (arg == "--version") {
      line.Command = TCommand::Version;
      return line;
    } else if (arg == "--json") {
      line.Json = true;
    } else if (arg == "--force") {
      line.Force = true;
    } else if (arg == "--libraries") {
      line.Libraries = true;
    } else if (arg == "-C" || arg == "--directory") {
      if (++i == args.size()) throw EUsageError("option '" + args[i - 1] + "' needs a folder");
      line.Folders.push_back(args[i]);
    } else if (arg.starts_with("-C")) {
      line.Folders.emplace_back(arg.substr(2));
    } else if (arg.starts_with("--directory=")) {
      line.Folders.emplace_back(arg.substr(arg.find('=') + 1));
    } else {
      throw EUsageError("unknown option '" + args[i] + "'");
    }
  }

  if (words.empty()) throw EUsageError("no command given");
  line.Command = CommandNamed(words[0]);
  const std::size_t wanted = line.Command == TCommand::Set ? 2 : 1;
  if (words.size() < wanted) {
    throw EUsageError("'set' needs a resolution, for example 'dornvex-cli set 1920x1080'");
  }
  if (words.size() > wanted) {
    throw EUsageError("unexpected argument '" + words[wanted] + "' after '" + words[0] + "'");
  }
  if (line.Command == TCommand::Set) line.Caption = words[1];
  if (line.Json && line.Command != TCommand::Status && line.Command != TCommand::Find) {
    throw EUsageError("--json goes with 'status' and 'find' only");
  }
  if (line.Libraries && line.Command != TCommand::Find) {
    throw EUsageError("--libraries goes with 'find' only");
  }
  if (line.Force && line.Command != TCommand::Restore) {
    throw EUsageError("--force goes with 'restore' only");
  }
  return line;
}
