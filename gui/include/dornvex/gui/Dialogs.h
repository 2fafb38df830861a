#pragma once
// The program's simple dialogs, in the shape of the Windows class library the program was
// written against.

#include <string>

// The message box: modal, captioned with the application title, the text and one "OK" button;
// returns once the user has dismissed it.
void ShowMessage(const std::string& text);
