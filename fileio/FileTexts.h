#pragma once
// The texts of the file routines' own refusals, the same on every platform. `shown` names the
// file and its folder as the user knows them: "kvz.exe in C:\Games\KVZ".

#include <string>
#include <string_view>

// A link someone other than the player may have put under the game's name: not followed.
std::string LinkRefusalText(std::string_view shown);

// A folder, device, FIFO or socket under a name that a copy would replace.
std::string NotAFileText(std::string_view shown);

// A file with other names (hard links) in a folder others may change: it may be a file from
// elsewhere. `remedy` says how to put the game's own file there on this platform.
std::string HardLinkRefusalText(std::string_view shown, std::string_view remedy);
