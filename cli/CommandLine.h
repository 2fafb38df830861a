#pragma once
// What the user asked for on the command line. Parsing touches no file, so a bad call is turned
// away before anything is opened.

#include <stdexcept>
#include <string>
#include <vector>

struct TCommandLine {
  enum class TCommand { Help, Version, List, Set, Status, Restore, Find, Launch };
  TCommand Command = TCommand::Help;
  std::vector<std::string> Folders;  // -C DIR, in order; each is taken from the one before
  std::string Caption;               // set, launch: WIDTHxHEIGHT as given, or "native"
  std::vector<std::string> Launch;   // launch: COMMAND and its arguments, byte for byte
  std::string Topic;                 // help: the command asked about, or empty for all
  bool Json = false;                 // status --json, find --json
  bool Force = false;                // restore --force
  bool Libraries = false;            // find --libraries
};

// A command line that cannot be run; the text names what is wrong in one line.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// args are the arguments after the program name. Options may come before or after the command,
// "--" ends them; -h/--help and --version win over anything after them (--help is then about
// the command named, as `help COMMAND` is).
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The synopsis printed with every usage error.
extern const char* const UsageText;
// The help of one command with examples, or for an empty topic the whole --help text, exit
// status included.
std::string HelpText(const std::string& topic);
