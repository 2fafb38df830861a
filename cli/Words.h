#pragma once
// The words of dornvex-cli's texts that differ between the platforms it runs on: how their
// shells name a folder, set a variable and pick a line of output, how a file is made writable,
// and where the rest is told. Every text is written once (CommandLine.cpp, Commands.cpp,
// FindCommand.cpp) around these; posix/Words.cpp and win32/Words.cpp give each platform's.
// Examples are whole lines, indented by two spaces, each ending in a newline.

struct TPlatformWords {
  const char* ExampleFolder;    // a game folder as -C takes it
  const char* ExamplePath;      // the same, shorter, for prose: "/path/to/game"
  const char* NativeFrom;       // where 'set native' reads the display's resolution
  const char* SteamKinds;       // which Steam installations find looks at, in parentheses, or ""
  const char* LibraryGames;     // where a Steam library keeps its games
  const char* WinePrefixes;     // how find searches Wine prefixes, a sentence with a leading space
  const char* GameDirsExample;  // DORNVEX_GAME_DIRS set for one find
  const char* FoundStatus;      // status of the folders find lists
  const char* FirstFoundSet;    // set in the first folder find lists
  const char* JsonExample;      // one value picked out of status --json
  const char* JsonKeys;         // where the keys of --json are listed, with its leading space
  const char* MoreHelp;         // a line on what tells more, after a full stop, or ""
  const char* MakeWritable;     // how to take kvz.exe's read-only mark away
  const char* LaunchRuns;       // how launch runs COMMAND, a sentence
  const char* LaunchExamples;   // launch in front of the game, from the game's launchers
  char FolderListSeparator;     // of DORNVEX_GAME_DIRS, as PATH's
};

extern const TPlatformWords Words;
