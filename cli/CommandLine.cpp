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
    "  list               print the window's 13 resolutions, one per line\n"
    "  set RESOLUTION     copy kvz.exe to kvz.bak, then write RESOLUTION into kvz.exe: any\n"
    "                     WIDTHxHEIGHT from 1x1 to 65535x65535 (for example 2560x1440; 'list'\n"
    "                     prints the window's choices), or 'native' for the display's own\n"
    "  status [--json]    show the size and resolution of kvz.exe and kvz.bak, whether\n"
    "                     kvz.bak is a backup of kvz.exe and whether kvz.exe holds the\n"
    "                     display's resolution; changes nothing\n"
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
    "  2  bad command line, a resolution that is not WIDTHxHEIGHT, or 'native' with no\n"
    "     display to ask; nothing was touched\n"
    "  3  kvz.exe is not in the folder (find: no game folder found)\n"
    "  4  refused, nothing changed: kvz.exe is too small to hold a resolution, or restore\n"
    "     found kvz.bak missing, kvz.exe read-only, or kvz.bak not a backup of kvz.exe\n";

namespace {

using TCommand = TCommandLine::TCommand;

struct TCommandInfo {
  std::string_view Name;
  TCommand Command;
  const char* Argument;  // what the one argument it takes is, or null when it takes none
  bool Json;             // takes --json
  bool Force;            // takes --force
  bool Libraries;        // takes --libraries
};

constexpr TCommandInfo Commands[] = {
    {"list", TCommand::List, nullptr, false, false, false},
    {"set", TCommand::Set, "a resolution, for example 'dornvex-cli set 1920x1080'", false, false,
     false},
    {"status", TCommand::Status, nullptr, true, false, false},
    {"restore", TCommand::Restore, nullptr, false, true, false},
    {"find", TCommand::Find, nullptr, true, false, true},
};

const TCommandInfo& CommandNamed(const std::string& name) {
  for (const TCommandInfo& command : Commands) {
    if (command.Name == name) return command;
  }
  throw EUsageError("unknown command '" + name + "'");
}

// "--json goes with 'status' only": the commands that take option, from the table.
[[noreturn]] void ThrowMisplaced(const char* option, bool TCommandInfo::*takes) {
  std::string names;
  for (const TCommandInfo& command : Commands) {
    if (!(command.*takes)) continue;
    if (!names.empty()) names += " and ";
    names.append("'").append(command.Name).append("'");
  }
  throw EUsageError(std::string(option) + " goes with " + names + " only");
}

// An empty name would mean the current folder to some systems and an error to others.
std::string FolderOf(const std::string& option, std::string_view value) {
  if (value.empty()) throw EUsageError("option '" + option + "' needs a folder");
  return std::string(value);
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
      line.Folders.push_back(FolderOf(args[i - 1], args[i]));
    } else if (arg.starts_with("-C")) {
      line.Folders.push_back(FolderOf("-C", arg.substr(2)));
    } else if (arg.starts_with("--directory=")) {
      line.Folders.push_back(FolderOf("--directory", arg.substr(arg.find('=') + 1)));
    } else {
      throw EUsageError("unknown option '" + args[i] + "'");
    }
  }

  if (words.empty()) throw EUsageError("no command given");
  const TCommandInfo& command = CommandNamed(words[0]);
  line.Command = command.Command;
  const std::size_t wanted = command.Argument ? 2 : 1;
  if (words.size() < wanted) {
    throw EUsageError("'" + words[0] + "' needs " + command.Argument);
  }
  if (words.size() > wanted) {
    throw EUsageError("unexpected argument '" + words[wanted] + "' after '" + words[0] + "'");
  }
  if (command.Command == TCommand::Set) line.Caption = words[1];
  if (line.Json && !command.Json) ThrowMisplaced("--json", &TCommandInfo::Json);
  if (line.Force && !command.Force) ThrowMisplaced("--force", &TCommandInfo::Force);
  if (line.Libraries && !command.Libraries) ThrowMisplaced("--libraries", &TCommandInfo::Libraries);
  return line;
}
