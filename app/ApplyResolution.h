#pragma once
// What the Patch button does: runs the Patch command (PatchCommand.h) on the current folder and
// shows the outcome's message in the message box. File-system failures leave as
// EFileSystemError for the application's error display.

#include <string>

void ApplyResolution(const std::string& caption);
