#pragma once
// The text of an error box: the error's text with a full stop added when it is not empty and
// its last character's code is above that of '.' (so "Disk full" becomes "Disk full.", while
// texts ending in '.', ' ', '!', ',' or '-' stay as they are).

#include <string>

std::string ErrorBoxText(const std::string& errorText);
