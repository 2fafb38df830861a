#include "fltk/FirstFrame.h"

#include <FL/Fl.H>

#include <utility>

namespace {

bool Drawn = false;
std::function<void()> Waiting;

// From a timeout, so that the frame is on the screen first: FLTK sends it to the X server at
// the end of the drawing pass that called draw().
void RunWaiting(void*) {
  std::function<void()> then = std::move(Waiting);
  Waiting = nullptr;
  if (then) then();
}

}  // namespace

void AfterFirstFrame(std::function<void()> then) {
  Waiting = std::move(then);
  if (Drawn) Fl::add_timeout(0.0, RunWaiting);
}

void FirstFrameDrawn() {
  if (Drawn) return;
  Drawn = true;
  if (Waiting) Fl::add_timeout(0.0, RunWaiting);
}
