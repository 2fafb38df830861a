#pragma once
// What the Patch button does: runs the Patch command (PatchCommand.h) on the current folder and
// shows its message through ShowMessage. File-system failures leave as EFileSystemError for the
// application's error display.

#include <string>

#include "PatchCommand.h"

void ApplyResolution(const std::string& caption);
