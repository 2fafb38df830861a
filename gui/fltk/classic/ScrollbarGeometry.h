#pragma once
// Where the parts of the dropped list's vertical scrollbar lie and what pressing them does, as
// plain arithmetic on device pixels and rows: the up arrow at the top, the down arrow at the
// bottom, the track between them with the thumb on it. No toolkit here, so the figures can be
// checked without a display.

namespace classic {

enum class TScrollPart { Nowhere, ArrowUp, ArrowDown, TrackUp, TrackDown, Thumb };

// A held arrow or track steps once at the press, again after the first delay, then at every
// interval, as the platform's scrollbars do.
inline constexpr double FirstRepeatDelay = 0.4;
inline constexpr double RepeatInterval = 0.05;

struct TScrollbarGeometry {
  int Y = 0;          // top of the bar
  int Height = 0;     // the bar from the top of the up arrow to the bottom of the down arrow
  int ArrowSize = 0;  // an arrow's height when there is room for it (the bar's width)
  int MinThumb = 0;   // the thumb never gets shorter than this while the track has room
  int Count = 0;      // rows of the list
  int Rows = 1;       // rows shown at once

  // The arrows share the bar when it is shorter than two of them.
  int ArrowHeight() const;
  int TrackY() const;
  int TrackHeight() const;
  // The first row that can be shown at the top: the list ends at the bottom of the view.
  int MaxTop() const;
  // The thumb's length stands for the share of the rows shown.
  int ThumbHeight() const;
  // The thumb's top for the list scrolled to `top`.
  int ThumbY(int top) const;
  // What lies at height y of the bar (which must be within the bar's width).
  TScrollPart PartAt(int y, int top) const;
  // The top row for the thumb dragged so that its top is at thumbY, rounded to the nearest;
  // `top` when the thumb fills the track and cannot move.
  int TopForThumbAt(int thumbY, int top) const;
  // Where one step of a held part scrolls from `top`: a row for an arrow, a page less one row
  // for the track; clamped to the list.
  int Stepped(TScrollPart part, int top) const;
  int Clamped(int top) const;
};

}  // namespace classic
