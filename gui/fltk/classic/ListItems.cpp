/*
 * Draws an item's text and reads keys for the list, keeping no state of its own; TypedChar() and
 * IsDropKey() look at FLTK's current event, so they only make sense while one is being handled.
 */
#include "fltk/classic/ListItems.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

#include "fltk/classic/ClassicLook.h"

namespace classic {

void DrawItemText(const std::string& text, int x, int y, int w, int h) {
  const TTextFont font = UiTextFont();
  fl_font(font.Face, font.Size);
  fl_push_clip(x, y, w, h);
  const int baseline = y + (h - font.Height) / 2 + font.Ascent;
  fl_draw(text.c_str(), static_cast<int>(text.size()), x + LineThickness, baseline);
  fl_pop_clip();
}

int NavigatedIndex(int current, int key, int count, int page) {
  if (count == 0) return NotANavigationKey;
  int target;
  switch (key) {
    case FL_Up:
    // With nothing selected (-1), Up, Left and the page keys land on row 0; Down needs no such
    // case, since -1 + 1 is 0.
    case FL_Left: target = current < 0 ? 0 : current - 1; break;
    case FL_Down:
    case FL_Right: target = current + 1; break;
    case FL_Page_Up: target = current < 0 ? 0 : current - page; break;
    case FL_Page_Down: target = current < 0 ? 0 : current + page; break;
    case FL_Home: target = 0; break;
    case FL_End: target = count - 1; break;
    default: return NotANavigationKey;
  }
  // Stops at the ends without wrapping: from 3 of 10, a page of 8 gives 11, clamped to 9.
  return std::clamp(target, 0, count - 1);
}

char TypedChar() {
  const char* text = Fl::event_text();
  if (Fl::event_length() == 1 && std::isprint(static_cast<unsigned char>(text[0]))) return text[0];
  return 0;
}

bool IsDropKey() {
  const int key = Fl::event_key();
  return key == FL_F + 4 || (Fl::event_state(FL_ALT) && (key == FL_Down || key == FL_Up));
}

}  // namespace classic
