/*
 * Gives the words for POSIX shells: paths with slashes, a variable set in front of its command,
 * and pipes through head and jq.
 */
#include "Words.h"

// A const at this level is private to its file unless declared extern first, as Words.h does. The
// initializers must follow the order of the struct's fields, and a text left out would be a null
// pointer.
const TPlatformWords Words = {
    .ExampleFolder = "~/Games/KVZ",
    .ExamplePath = "/path/to/game",
    .NativeFrom = "the resolution of the X display in DISPLAY (its primary output)",
    .SteamKinds = " (native, snap or Flatpak)",
    .LibraryGames = "steamapps/common",
    .WinePrefixes =
        " A Wine prefix (a folder holding drive_c and system.reg) up to 2 levels below a "
        "folder DORNVEX_GAME_DIRS lists is searched 3 levels below its drive_c.",
    .GameDirsExample = "  DORNVEX_GAME_DIRS=~/Games dornvex-cli find\n",
    .FoundStatus = "  dornvex-cli -C \"$(dornvex-cli find | head -n 1)\" status\n",
    .FirstFoundSet = "  dornvex-cli -C \"$(dornvex-cli find | head -n 1)\" set 1920x1080\n",
    .JsonExample = "  dornvex-cli status --json | jq .target.width\n",
    .JsonKeys = " (the manual page lists them)",
    .MoreHelp = ".\n'man dornvex-cli' tells everything",
    .MakeWritable = "for example 'chmod u+w kvz.exe'",
    .LaunchRuns =
        "COMMAND takes the place of dornvex-cli (the same process, so the game gets "
        "every signal).",
    .LaunchExamples =
        "  dornvex-cli launch %command%                  (Steam: Properties > Launch "
        "Options)\n"
        "  dornvex-cli launch 1920x1080 -- wine kvz.exe  (in the game's folder)\n",
    .FolderListSeparator = ':',
};
