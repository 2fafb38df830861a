/*
 * Turns the arguments of dornvex-cli into one TCommandLine and builds its help texts. The table
 * Commands drives both: parsing learns from it which argument and options a command takes, and the
 * help prints its texts. ParseCommandLine first sorts the arguments into words, options and the
 * game's own command, and checks the words and flags against the table only after that pass, so an
 * option may stand before its command. Bad usage leaves as EUsageError. Help goes through Shown,
 * which puts in the platform's words before it breaks lines, since a replacement changes their
 * length.
 */
#include "CommandLine.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "ExitCodes.h"
#include "LaunchCommand.h"
#include "Words.h"

// Broken by hand and free of {Word} marks, because it does not pass through Shown as the help
// texts do.
const char* const UsageText =
    "Usage: dornvex-cli [-C DIR] list | set RESOLUTION | status [--json] | restore [--force]\n"
    "       dornvex-cli find [--json] [--libraries]\n"
    "       dornvex-cli [-C DIR] launch [RESOLUTION] [--] COMMAND [ARG...]\n"
    "Try 'dornvex-cli --help' for more information.\n";

namespace {

using TCommand = TCommandLine::TCommand;

// One row of the table. Rows are filled by position and three bools stand side by side, so a
// swapped pair still compiles. A new option needs a flag here, a branch in the loop of
// ParseCommandLine and a check at its end.
struct TCommandInfo {
  std::string_view Name;
  TCommand Command;
  const char* Argument;  // what the one argument it takes is, or null when it takes none
  bool Json;             // takes --json
  bool Force;            // takes --force
  bool Libraries;        // takes --libraries
  const char* Synopsis;  // after "dornvex-cli [-C DIR] "
  const char* Summary;   // one line of the global help, options included
  const char* Help;      // what `help COMMAND` adds: the whole story and one or two examples
};

// Help texts name a platform's own words as {Word} (Words.h) and are wrapped where they are
// shown: a paragraph is one line here, an example line begins with two spaces.
constexpr TCommandInfo Commands[] = {
    {"list", TCommand::List, nullptr, false, false, false, "list",
     "  list               print the window's 13 resolutions, one per line\n",
     "Prints the 13 resolutions the window offers, one per line, in the window's order. 'set' "
     "takes these and any other WIDTHxHEIGHT.\n"
     "\n"
     "Example:\n"
     "  dornvex-cli list\n"},
    {"set", TCommand::Set, "a resolution, for example 'dornvex-cli set 1920x1080'", false, false,
     false, "set RESOLUTION",
     "  set RESOLUTION     copy kvz.exe to kvz.bak, then write RESOLUTION into kvz.exe: any\n"
     "                     WIDTHxHEIGHT from 1x1 to 65535x65535 (for example 2560x1440; 'list'\n"
     "                     prints the window's choices), or 'native' for the display's own\n",
     "Copies kvz.exe to kvz.bak (replacing an older backup), then writes RESOLUTION into "
     "kvz.exe, as the window's Patch button does. RESOLUTION is any WIDTHxHEIGHT from 1x1 to "
     "65535x65535, digits and a lowercase x ('dornvex-cli list' prints the window's 13), or "
     "'native': {NativeFrom}. A resolution it cannot read, or no display for 'native', changes "
     "nothing.\n"
     "\n"
     "Examples:\n"
     "  dornvex-cli set 1920x1080\n"
     "  dornvex-cli -C {ExampleFolder} set native\n"},
    {"status", TCommand::Status, nullptr, true, false, false, "status [--json]",
     "  status [--json]    show the size and resolution of kvz.exe and kvz.bak, whether\n"
     "                     kvz.bak is a backup of kvz.exe and whether kvz.exe holds the\n"
     "                     display's resolution; changes nothing\n",
     "Shows, for kvz.exe and kvz.bak, whether each is there, its size, whether it is read-only "
     "and the resolution it holds; whether kvz.bak equals kvz.exe apart from the resolution (a "
     "backup of this game file); and, with a display to ask, whether kvz.exe holds the "
     "display's resolution. Changes nothing. --json prints one line of JSON whose keys "
     "stay{JsonKeys}.\n"
     "\n"
     "Examples:\n"
     "  dornvex-cli status\n"
     "{JsonExample}"},
    {"restore", TCommand::Restore, nullptr, false, true, false, "restore [--force]",
     "  restore [--force]  put kvz.bak back as kvz.exe; refused unless kvz.bak equals kvz.exe\n"
     "                     apart from the resolution (--force restores it anyway)\n",
     "Puts kvz.bak back as kvz.exe: a complete copy replaces kvz.exe at once, so an "
     "interruption leaves the old one; kvz.bak stays. Refused when kvz.bak is missing or "
     "kvz.exe read-only, and, without --force, when kvz.bak differs from kvz.exe anywhere but "
     "in the resolution (a backup of some other file).\n"
     "\n"
     "Examples:\n"
     "  dornvex-cli restore\n"
     "  dornvex-cli restore --force\n"},
    {"find", TCommand::Find, nullptr, true, false, true, "find [--json] [--libraries]",
     "  find [--json]      list the game folders (with kvz.exe) found in the Steam libraries\n"
     "                     and in the folders DORNVEX_GAME_DIRS lists, one per line, as -C\n"
     "                     takes them (--libraries: the Steam libraries searched instead)\n",
     "Lists the game folders (those holding kvz.exe, in any letter case) in the Steam "
     "libraries{SteamKinds} and in the folders DORNVEX_GAME_DIRS lists (separated by "
     "'{FolderListSeparator}'), each once, as -C takes them: up to 3 levels below a library's "
     "{LibraryGames} or a listed folder.{WinePrefixes} --libraries lists the Steam libraries "
     "searched instead; --json prints one line of JSON that keeps every byte of the names. A "
     "search that meets its limits (10 s in all; 50000 folders below one library) prints what "
     "it found until then and says where it stopped on standard error.\n"
     "\n"
     "Examples:\n"
     "{GameDirsExample}"
     "{FirstFoundSet}"},
    {"launch", TCommand::Launch, nullptr, false, false, false, LaunchSynopsis, LaunchSummary,
     LaunchHelp},
    {"help", TCommand::Help, nullptr, false, false, false, "help [COMMAND]",
     "  help [COMMAND]     show this help, or one command's with examples\n",
     "Shows the help of COMMAND, with examples, or without one the help of dornvex-cli. "
     "'dornvex-cli COMMAND --help' does the same.\n"
     "\n"
     "Example:\n"
     "  dornvex-cli help set\n"},
};

// Matches the exact name, letter case included, so "Set" finds nothing. The result points into the
// static table and stays valid for the whole run; null means no such command.
const TCommandInfo* FindCommand(std::string_view name) {
  for (const TCommandInfo& command : Commands) {
    if (command.Name == name) return &command;
  }
  return nullptr;
}

// The throwing form of FindCommand, for words that must name a command; help lookups that may fall
// back to the general text use FindCommand itself.
const TCommandInfo& CommandNamed(const std::string& name) {
  if (const TCommandInfo* command = FindCommand(name)) return *command;
  throw EUsageError("unknown command '" + name + "'");
}

// "--json goes with 'status' only": the commands that take option, from the table.
[[noreturn]] void ThrowMisplaced(const char* option, bool TCommandInfo::*takes) {
  // takes selects the flag to look at in each row. With Json the rows 'status' and 'find' match
  // and the text becomes "--json goes with 'status' and 'find' only"; with Force it names
  // 'restore' alone.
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
  // Reached by -C "" and by --directory= with nothing after the sign. A -C that ends the arguments
  // is refused by the caller before it gets here.
  if (value.empty()) throw EUsageError("option '" + option + "' needs a folder");
  return std::string(value);
}

// What --help is about: the command named among the arguments (a folder after -C is not one),
// or nothing for the help of the whole program.
std::string HelpTopic(const std::vector<std::string>& args) {
  // Scans from the first argument, not from where --help stood, so 'set --help' and '--help set'
  // both yield "set".
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-C" || arg == "--directory") {
      // Steps over the folder, so '-C set --help' has no topic although the folder is named like a
      // command. If -C is the last argument, this just ends the loop.
      ++i;
    } else if (arg != "/?" && (arg.empty() || arg[0] != '-')) {
      // The first plain word decides. An unknown one, or "help" itself, gives the empty topic, so
      // 'foo --help' shows the general help instead of an error.
      return FindCommand(arg) && arg != "help" ? arg : std::string();
    }
  }
  return {};
}

// text, indented by indent and broken between words before column 79.
std::string Wrapped(std::string_view text, std::size_t indent) {
  std::string out, line(indent, ' ');
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // A line longer than its indent already holds a word. Without that test a word too long for
    // any line would leave an empty line before it; as it is, it gets a line to itself. 78 is the
    // last column used: after 70 characters a word of 7 still fits (70 + 1 + 7), one of 8 moves
    // on.
    if (line.size() > indent && line.size() + 1 + word.size() > 78) {
      out += line + '\n';
      line.assign(indent, ' ');
    } else if (line.size() > indent) {
      line += ' ';
    }
    line += word;
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return out + line + '\n';
}

// text with each {Word} in it replaced by this platform's (Words.h).
std::string InPlatformWords(std::string_view text) {
  // Needs a name of its own: the pairs below hold views, and a view of a temporary string would
  // dangle after the array is built.
  const std::string separator(1, Words.FolderListSeparator);
  const std::pair<std::string_view, std::string_view> words[] = {
      {"{ExampleFolder}", Words.ExampleFolder},
      {"{NativeFrom}", Words.NativeFrom},
      {"{SteamKinds}", Words.SteamKinds},
      {"{LibraryGames}", Words.LibraryGames},
      {"{WinePrefixes}", Words.WinePrefixes},
      {"{FolderListSeparator}", separator},
      {"{GameDirsExample}", Words.GameDirsExample},
      {"{FoundStatus}", Words.FoundStatus},
      {"{FirstFoundSet}", Words.FirstFoundSet},
      {"{JsonExample}", Words.JsonExample},
      {"{JsonKeys}", Words.JsonKeys},
      {"{MoreHelp}", Words.MoreHelp},
      {"{LaunchRuns}", Words.LaunchRuns},
      {"{LaunchExamples}", Words.LaunchExamples},
  };
  std::string out;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    // Without a further brace, open is npos and this appends the whole rest before the loop ends.
    out += text.substr(0, open);
    if (open == std::string_view::npos) break;
    text.remove_prefix(open);
    const auto word =
        std::ranges::find_if(words, [&](const auto& w) { return text.starts_with(w.first); });
    // A brace that starts no known word is copied as one plain character, so it shows up unchanged
    // and the loop still advances. Replacements go straight to out and are not searched again: a
    // {Word} inside one would stay as it is.
    const std::size_t taken = word == std::end(words) ? 1 : word->first.size();
    out += word == std::end(words) ? text.substr(0, 1) : word->second;
    text.remove_prefix(taken);
  }
  return out;
}

// A help text as shown: in this platform's words, each line that is not indented (a paragraph)
// broken between words before column 79.
std::string Shown(std::string_view text) {
  // Kept in a variable because rest and line are views into it. Words go in before the split, so
  // line breaks inside a replacement count as well.
  const std::string worded = InPlatformWords(text);
  std::string_view rest = worded;
  std::string out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // The empty test must come first, as line[0] may not be read on an empty view. Blank lines and
    // indented examples pass unchanged; each line gets its line break back, even a last one that
    // had none.
    out += line.empty() || line[0] == ' ' ? std::string(line) + '\n' : Wrapped(line, 0);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return out;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is too short to be an option and counts as a word. After "--" everything is a
    // word, even "--json".
    const bool option = !optionsEnded && ((arg.size() >= 2 && arg[0] == '-') || arg == "/?");
    // Once 'launch' has been read, options are still ours until the game's command begins: in
    // 'launch -C games run -C x' the first -C is taken here and the second goes to the game.
    if (!words.empty() && words[0] == "launch" && (!option || arg == "--")) {
      // The game's command starts after "--", or at the first word that is not a resolution,
      // and is all the game's: its options are not ours.
      if (option) {
        line.Launch.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        break;
      }
      // Just the first word after 'launch' can be the resolution. 'launch 1280x720 game -w' leaves
      // the words "launch" and "1280x720" and the game's command "game -w"; a second resolution
      // would start that command.
      if (words.size() == 1 && IsLaunchResolution(args[i])) {
        words.push_back(args[i]);
        continue;
      }
      line.Launch.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (!option) {
      words.push_back(args[i]);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help" || arg == "/?") {
      // Returns before the checks below, so 'set --help' does not complain of a missing
      // resolution. A bad option that stands earlier has already thrown.
      line.Command = TCommand::Help;
      line.Topic = HelpTopic(args);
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
      // Moves on to the value, which is then taken whatever it looks like: '-C --json' names a
      // folder "--json". From here args[i - 1] is the option as it was typed.
      if (++i == args.size()) throw EUsageError("option '" + args[i - 1] + "' needs a folder");
      line.Folders.push_back(FolderOf(args[i - 1], args[i]));
    } else if (arg.starts_with("-C")) {
      // The joined form, '-Cgames'. It has to follow the exact "-C" test, which would otherwise
      // never be reached.
      line.Folders.push_back(FolderOf("-C", arg.substr(2)));
    } else if (arg.starts_with("--directory=")) {
      // Cuts at the first '=', so '--directory=a=b' means the folder "a=b".
      line.Folders.push_back(FolderOf("--directory", arg.substr(arg.find('=') + 1)));
    } else {
      throw EUsageError("unknown option '" + args[i] + "'");
    }
  }

  if (words.empty()) throw EUsageError("no command given");
  const TCommandInfo& command = CommandNamed(words[0]);
  line.Command = command.Command;
  if (command.Command == TCommand::Help) {
    if (words.size() > 2) {
      throw EUsageError("unexpected argument '" + words[2] + "' after 'help " + words[1] + "'");
    }
    if (words.size() == 2) line.Topic = CommandNamed(words[1]).Name;
    // 'help help' gets the general help, in agreement with HelpTopic.
    if (line.Topic == "help") line.Topic.clear();
  } else if (command.Command == TCommand::Launch) {
    // Also true for 'launch 1280x720', where the single word was taken as the resolution and no
    // command followed.
    if (line.Launch.empty()) {
      throw EUsageError(
          "'launch' needs the command that starts the game, for example 'dornvex-cli launch "
          "%command%' in Steam's Launch Options");
    }
    // There are one or two words here, since the loop hands anything further to the game.
    line.Caption = words.size() == 2 ? words[1] : "native";
  } else {
    // Counts the command word itself. As words is not empty, too few can only occur when wanted is
    // 2, so Argument is not null where the message below uses it.
    const std::size_t wanted = command.Argument ? 2 : 1;
    if (words.size() < wanted) {
      throw EUsageError("'" + words[0] + "' needs " + command.Argument);
    }
    if (words.size() > wanted) {
      // words[wanted] is the first surplus word: "foo" in 'status foo', where wanted is 1.
      throw EUsageError("unexpected argument '" + words[wanted] + "' after '" + words[0] + "'");
    }
    // Passed on as typed; whether it is a readable resolution is not checked in this function.
    if (command.Command == TCommand::Set) line.Caption = words[1];
  }
  // The flags can be judged only now that the command is known: '--json list' is refused here,
  // after the loop accepted the option.
  if (line.Json && !command.Json) ThrowMisplaced("--json", &TCommandInfo::Json);
  if (line.Force && !command.Force) ThrowMisplaced("--force", &TCommandInfo::Force);
  if (line.Libraries && !command.Libraries) ThrowMisplaced("--libraries", &TCommandInfo::Libraries);
  return line;
}

std::string HelpText(const std::string& topic) {
  // A topic that is empty or names no command falls through to the general help; nothing is
  // thrown.
  if (const TCommandInfo* command = FindCommand(topic); command && !topic.empty()) {
    return Shown(std::string("Usage: dornvex-cli [-C DIR] ") + command->Synopsis + "\n\n" +
                 command->Help +
                 "\n"
                 "Options:\n"
                 "  -C DIR, --directory=DIR  work in DIR instead of the current folder\n"
                 "\n"
                 "'dornvex-cli --help' lists the commands and the exit status{MoreHelp}.\n");
  }
  std::string text =
      "Usage: dornvex-cli [-C DIR] COMMAND\n"
      "\n"
      "Sets the resolution the game runs at, as the Dornvex window does: works on kvz.exe and "
      "kvz.bak in the current folder.\n"
      "\n"
      "Commands:\n";
  // Shown leaves indented lines alone, so a summary must be broken by hand and end with its own
  // line break.
  for (const TCommandInfo& command : Commands) text += command.Summary;
  text +=
      "\n"
      "Options:\n"
      "  -C DIR, --directory=DIR  work in DIR instead of the current folder\n"
      "  -h, --help               show this help (after a command: that command's) and exit\n"
      "  --version                show the version and exit\n"
      "\n"
      "Examples:\n"
      "  dornvex-cli set 1920x1080          in the game's folder: patch, as the window does\n"
      "{FoundStatus}"
      "\n"
      "Exit status:\n";
  for (const TExitCodeMeaning& code : ExitCodeMeanings) {
    // Wrapped here because Shown would not break an indented line. The code then replaces the
    // third of the five leading spaces: code 2 gives "  2  " before the meaning, and further lines
    // align under the text. A code of two digits would push its first line one column right.
    std::string entry = Wrapped(code.Meaning, 5);
    entry.replace(2, 1, std::to_string(code.Code));
    text += entry;
  }
  text +=
      "\n"
      "'dornvex-cli help COMMAND' shows one command's help with examples{MoreHelp}.\n";
  return Shown(text);
}
