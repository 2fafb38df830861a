#pragma once
// The texts of the file routines' own refusals, the same on every platform. `shown` names the
// file and its folder as the user knows them: "kvz.exe in C:\Games\KVZ".

#include <string>
#include <string_view>

// A link someone other than the player may have put under the game's name: not followed.
std::string LinkRefusalText(std::string_view shown);

// A folder, device, FIFO or socket under a name that a copy would replace.
std::string NotAFileText(std::string_view shown);
