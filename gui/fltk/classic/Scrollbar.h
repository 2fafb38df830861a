#pragma once
// The dropped list's vertical scrollbar drawn in the classic look, where its geometry puts the
// parts (ScrollbarGeometry.h).

#include "fltk/classic/ScrollbarGeometry.h"

namespace classic {

// Draws the bar `width` design pixels wide from x, the list scrolled to `top`; the pressed
// part shows pushed in (an arrow) or darkened (the track on that side of the thumb).
void DrawScrollbar(int x, int width, const TScrollbarGeometry& bar, int top, TScrollPart pressed);

}  // namespace classic
