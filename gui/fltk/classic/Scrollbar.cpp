#include "fltk/classic/Scrollbar.h"

#include <FL/fl_draw.H>

#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/ListItems.h"

namespace classic {

void DrawScrollbar(int x, int width, const TScrollbarGeometry& bar, int top, TScrollPart pressed) {
  const bool upPressed = pressed == TScrollPart::ArrowUp;
  const bool downPressed = pressed == TScrollPart::ArrowDown;
  constexpr int shift = LineThickness;
  const int arrowH = bar.ArrowHeight(), trackY = bar.TrackY(), trackH = bar.TrackHeight();
  DrawScrollButtonFrame(x, bar.Y, width, arrowH, upPressed);
  DrawArrow(x + (upPressed ? shift : 0), bar.Y + (upPressed ? shift : 0), width, arrowH, TArrow::Up,
            WindowText());
  const int downY = trackY + trackH;
  DrawScrollButtonFrame(x, downY, width, arrowH, downPressed);
  DrawArrow(x + (downPressed ? shift : 0), downY + (downPressed ? shift : 0), width, arrowH,
            TArrow::Down, WindowText());
  // The track is the classic 50% dither of white and the face colour, its pattern anchored at
  // the list window's corner: white where the coordinates add up to an odd number.
  fl_color(ButtonFace());
  fl_rectf(x, trackY, width, trackH);
  fl_color(ButtonHighlight());
  for (int y = trackY; y < trackY + trackH; ++y)
    for (int px = x + (x + y + 1) % 2; px < x + width; px += 2) fl_point(px, y);
  const int thumbY = bar.ThumbY(top), thumbH = bar.ThumbHeight();
  if (pressed == TScrollPart::TrackUp) {
    fl_color(DarkShadow());
    fl_rectf(x, trackY, width, thumbY - trackY);
  } else if (pressed == TScrollPart::TrackDown) {
    fl_color(DarkShadow());
    fl_rectf(x, thumbY + thumbH, width, trackY + trackH - thumbY - thumbH);
  }
  if (trackH > 0) DrawScrollButtonFrame(x, thumbY, width, thumbH, false);
}

}  // namespace classic
