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
inline constexpr const char* LaunchHelp =
    "Sets RESOLUTION ('native' when left out, or any WIDTHxHEIGHT), then runs COMMAND with\n"
    "its arguments, environment, folder and streams as they are: on Linux COMMAND takes the\n"
    "place of dornvex-cli (the same process, so the game gets every signal), on Windows it\n"
    "is started and waited for. The exit status is the game's. Put it in front of the game:\n"
    "Steam's Launch Options, Lutris's command prefix, Heroic's wrapper command.\n"
    "\n"
    "The game's folder is -C DIR; else the folder of the first argument of COMMAND named\n"
    "kvz.exe (any letter case); else the current folder if it holds kvz.exe; else\n"
    "STEAM_COMPAT_INSTALL_PATH. Only what must change is written: nothing when kvz.exe\n"
    "already holds RESOLUTION, and a kvz.bak that already is a backup of kvz.exe (equal\n"
    "apart from the resolution) is kept; otherwise kvz.exe is backed up first, as 'set'\n"
    "does. The game starts in any case: when the resolution cannot be set (no display, a\n"
    "read-only or missing kvz.exe, a link Dornvex will not touch, another program patching)\n"
    "one line on standard error says why. Nothing is written to standard output. The first\n"
    "word that is not a resolution starts COMMAND; '--' may stand before it. A COMMAND that\n"
    "cannot be run ends with 127 (not found) or 126 (not runnable), as in a shell.\n"
    "\n"
    "Examples:\n"
    "  dornvex-cli launch %command%                  (Steam: Properties > Launch Options)\n"
    "  dornvex-cli launch 1920x1080 -- wine kvz.exe  (in the game's folder)\n";
