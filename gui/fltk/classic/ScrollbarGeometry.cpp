/*
 * Derives the bar's layout from its fields and the top row passed in, holding no scroll position
 * itself. ThumbY() maps a row to a pixel and TopForThumbAt() maps a pixel back, both over the
 * track length the thumb leaves free.
 */
#include "fltk/classic/ScrollbarGeometry.h"

#include <algorithm>

namespace classic {

int TScrollbarGeometry::ArrowHeight() const {
  // With ArrowSize 16 and Height 20, each arrow gets 10 and the track 0.
  return std::min(ArrowSize, Height / 2);
}

int TScrollbarGeometry::TrackY() const {
  return Y + ArrowHeight();
}

int TScrollbarGeometry::TrackHeight() const {
  return Height - 2 * ArrowHeight();
}

int TScrollbarGeometry::MaxTop() const {
  return std::max(0, Count - Rows);
}

int TScrollbarGeometry::ThumbHeight() const {
  const int minimum = std::min(TrackHeight(), MinThumb);
  // A track of 100 showing 8 of 20 rows gives a thumb of 40; an empty list divides by 1.
  return std::max(minimum, TrackHeight() * Rows / std::max(1, Count));
}

int TScrollbarGeometry::ThumbY(int top) const {
  const int room = TrackHeight() - ThumbHeight();
  return TrackY() + (MaxTop() == 0 ? 0 : room * top / MaxTop());
}

TScrollPart TScrollbarGeometry::PartAt(int y, int top) const {
  if (y < TrackY()) return TScrollPart::ArrowUp;
  if (y >= TrackY() + TrackHeight()) return TScrollPart::ArrowDown;
  if (y < ThumbY(top)) return TScrollPart::TrackUp;
  if (y >= ThumbY(top) + ThumbHeight()) return TScrollPart::TrackDown;
  return TScrollPart::Thumb;
}

int TScrollbarGeometry::TopForThumbAt(int thumbY, int top) const {
  const int room = TrackHeight() - ThumbHeight();
  if (room <= 0) return top;
  // Adding half of room rounds to the nearest row: with room 60 and MaxTop() 12, 17 px down gives
  // 3 and 18 px gives 4.
  return Clamped(((thumbY - TrackY()) * MaxTop() + room / 2) / room);
}

int TScrollbarGeometry::Stepped(TScrollPart part, int top) const {
  switch (part) {
    case TScrollPart::ArrowUp: return Clamped(top - 1);
    case TScrollPart::ArrowDown: return Clamped(top + 1);
    case TScrollPart::TrackUp: return Clamped(top - (Rows - 1));
    case TScrollPart::TrackDown: return Clamped(top + (Rows - 1));
    default: return top;
  }
}

int TScrollbarGeometry::Clamped(int top) const {
  return std::clamp(top, 0, MaxTop());
}

}  // namespace classic
