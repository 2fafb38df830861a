#pragma once
// `dornvex-cli launch [RESOLUTION] [--] COMMAND [ARG...]`: sets the resolution, then becomes the
// game's command, for Steam's Launch Options (`dornvex-cli launch %command%`), Lutris's command
// prefix and Heroic's wrapper command. The game always starts: a patch that cannot be made is
// one line on standard error. Standard output is the game's alone.

#include "CommandLine.h"
#include "Output.h"

// Returns the game's exit status (on POSIX it only returns when the command cannot be run).
int RunLaunch(const TCommandLine& line, TOutput& err);

// Whether a word after `launch` is its RESOLUTION rather than the start of COMMAND.
bool IsLaunchResolution(const std::string& word);

// The command's lines in the help: synopsis, summary and the whole story with examples.
inline constexpr const char* LaunchSynopsis = "launch [RESOLUTION] [--] COMMAND [ARG...]";
inline constexpr const char* LaunchSummary =
    "  launch [RESOLUTION] [--] COMMAND [ARG...]\n"
    "                     set RESOLUTION (default: native), then run COMMAND in its place:\n"
    "                     for Steam's Launch Options, 'dornvex-cli launch %command%'\n";
// Paragraphs are one string each, wrapped when shown; {Word} is the platform's (Words.h).
inline constexpr const char* LaunchHelp =
    "Sets RESOLUTION ('native' when left out, or any WIDTHxHEIGHT), then runs COMMAND with its "
    "arguments, environment, folder and streams as they are: {LaunchRuns} The exit status is "
    "the game's. Put it in front of the game: Steam's Launch Options, Lutris's command prefix, "
    "Heroic's wrapper command.\n"
    "\n"
    "The game's folder is -C DIR; else the folder of the first argument of COMMAND named "
    "kvz.exe (any letter case); else the current folder if it holds kvz.exe; else "
    "STEAM_COMPAT_INSTALL_PATH. Only what must change is written: nothing when kvz.exe already "
    "holds RESOLUTION, and a kvz.bak that already is a backup of kvz.exe (equal apart from the "
    "resolution) is kept; otherwise kvz.exe is backed up first, as 'set' does. The game starts "
    "in any case: when the resolution cannot be set (no display, a read-only or missing "
    "kvz.exe, a link Dornvex will not touch, another program patching) one line on standard "
    "error says why. Nothing is written to standard output. The first word that is not a "
    "resolution starts COMMAND; '--' may stand before it. A COMMAND that cannot be run ends "
    "with 127 (not found) or 126 (not runnable), as in a shell.\n"
    "\n"
    "Examples:\n"
    "{LaunchExamples}";
