#include "Words.h"

// In the words of cmd.exe and PowerShell: no manual page comes with the program, and examples
// use what both shells have (cmd's 'for /f' over a command's lines, PowerShell's @() and
// ConvertFrom-Json).
const TPlatformWords Words = {
    .ExampleFolder = "\"D:\\Games\\KVZ\"",
    .ExamplePath = "\"D:\\Games\\KVZ\"",
    .NativeFrom = "the resolution of the primary monitor",
    .SteamKinds = "",
    .LibraryGames = "steamapps\\common",
    .WinePrefixes = "",
    .GameDirsExample = "  set \"DORNVEX_GAME_DIRS=D:\\Games\" & dornvex-cli find\n",
    .FoundStatus =
        "  for /f \"delims=\" %d in ('dornvex-cli find') do dornvex-cli -C \"%d\" status\n",
    .FirstFoundSet = "  dornvex-cli -C (@(dornvex-cli find)[0]) set 1920x1080\n",
    .JsonExample = "  (dornvex-cli status --json | ConvertFrom-Json).target.width\n",
    .JsonKeys = "",
    .MoreHelp = "",
    .MakeWritable = "clear Read-only in its Properties, or run 'attrib -r kvz.exe'",
    .LaunchRuns = "COMMAND is started and waited for; Ctrl+C reaches both.",
    .LaunchExamples =
        "  dornvex-cli launch kvz.exe                    (in the game's folder)\n"
        "  dornvex-cli launch 1920x1080 -- kvz.exe -windowed\n",
    .FolderListSeparator = ';',
};
