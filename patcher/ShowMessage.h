#pragma once
// The program's message box: modal, captioned with the application title, one "OK" button;
// returns once the user has dismissed it. The patcher only declares it. The GUI layer defines
// it for the program, and a test defines its own to see what the user would have been told.

#include <string>

void ShowMessage(const std::string& text);
