#pragma once
// The FLTK backend's form window (Forms.cpp), which the application half makes.

#include <memory>

#include "core/Backend.h"

std::unique_ptr<TFormPeer> MakeFormPeer();
