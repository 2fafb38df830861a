#pragma once
// The moment the first form window has been drawn: what can wait until the player sees the
// window (asking the desktop whether a screen reader listens) runs from the event loop then.

#include <functional>

// Runs then() from the event loop once a form window has drawn its first frame (at once, from
// the loop, if one has). One waiting function; a second replaces it.
void AfterFirstFrame(std::function<void()> then);

// A form window drew itself: called by its draw().
void FirstFrameDrawn();
