// The dropped list's scrollbar as arithmetic: where its parts lie, what a press hits, where a
// dragged thumb and a held arrow or track take the list. No display needed.
#include <gtest/gtest.h>

#include "fltk/classic/ScrollbarGeometry.h"

namespace {

using classic::TScrollbarGeometry;
using classic::TScrollPart;

// 13 items, 8 rows of 13 px inside a 1-px frame, at 96 dpi.
constexpr TScrollbarGeometry Rows96{
    .Y = 1, .Height = 104, .ArrowSize = 16, .MinThumb = 8, .Count = 13, .Rows = 8};
// The same at 144 dpi: rows of 20 px, a 2-px frame, arrows 24 px, the thumb at least 12 px.
constexpr TScrollbarGeometry Rows144{
    .Y = 2, .Height = 160, .ArrowSize = 24, .MinThumb = 12, .Count = 13, .Rows = 8};
// Too short for two whole arrows: they share the bar and leave no track.
constexpr TScrollbarGeometry Squeezed{
    .Y = 1, .Height = 20, .ArrowSize = 16, .MinThumb = 8, .Count = 13, .Rows = 1};
// So many items that the proportional thumb would vanish.
constexpr TScrollbarGeometry Long{
    .Y = 1, .Height = 104, .ArrowSize = 16, .MinThumb = 8, .Count = 1000, .Rows = 8};

TEST(ScrollbarGeometryTest, PartsLieWhereTheClassicBarHasThem) {
  struct TCase {
    const char* Name;
    TScrollbarGeometry Bar;
    int Top;
    int ArrowHeight, TrackY, TrackHeight, ThumbHeight, ThumbY;
  };
  const TCase cases[] = {
      {"96 dpi, at the top", Rows96, 0, 16, 17, 72, 44, 17},
      {"96 dpi, at the bottom: thumb ends with the track", Rows96, 5, 16, 17, 72, 44, 45},
      {"144 dpi, midway", Rows144, 3, 24, 26, 112, 68, 52},
      {"squeezed", Squeezed, 0, 10, 11, 0, 0, 11},
      {"long list, smallest thumb", Long, 0, 16, 17, 72, 8, 17},
      {"long list, last page", Long, 992, 16, 17, 72, 8, 81},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Bar.ArrowHeight(), c.ArrowHeight);
    EXPECT_EQ(c.Bar.TrackY(), c.TrackY);
    EXPECT_EQ(c.Bar.TrackHeight(), c.TrackHeight);
    EXPECT_EQ(c.Bar.ThumbHeight(), c.ThumbHeight);
    EXPECT_EQ(c.Bar.ThumbY(c.Top), c.ThumbY);
  }
}

TEST(ScrollbarGeometryTest, PressHitsThePartUnderIt) {
  struct TCase {
    int Top, Y;
    TScrollPart Part;
  };
  const TCase cases[] = {
      {0, 1, TScrollPart::ArrowUp},    {0, 16, TScrollPart::ArrowUp},
      {0, 17, TScrollPart::Thumb},     {0, 60, TScrollPart::Thumb},
      {0, 61, TScrollPart::TrackDown}, {0, 88, TScrollPart::TrackDown},
      {0, 89, TScrollPart::ArrowDown}, {0, 104, TScrollPart::ArrowDown},
      {5, 17, TScrollPart::TrackUp},   {5, 44, TScrollPart::TrackUp},
      {5, 45, TScrollPart::Thumb},     {5, 88, TScrollPart::Thumb},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Rows96.PartAt(c.Y, c.Top), c.Part) << "top " << c.Top << ", y " << c.Y;
  }
}

TEST(ScrollbarGeometryTest, DraggedThumbTakesTheListToTheNearestRow) {
  struct TCase {
    TScrollbarGeometry Bar;
    int ThumbY, Top, Expected;
  };
  const TCase cases[] = {
      {Rows96, 17, 3, 0},      {Rows96, 45, 0, 5},
      {Rows96, 22, 0, 1},      {Rows96, 31, 0, 3},  // 2.5 rows rounds up
      {Rows96, 17 - 50, 2, 0}, {Rows96, 45 + 100, 2, 5},
      {Squeezed, 30, 4, 4},  // no room to move: stays
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Bar.TopForThumbAt(c.ThumbY, c.Top), c.Expected) << "thumb at " << c.ThumbY;
  }
}

TEST(ScrollbarGeometryTest, HeldPartStepsARowOrAPageLessOneWithinTheList) {
  struct TCase {
    TScrollbarGeometry Bar;
    TScrollPart Part;
    int Top, Expected;
  };
  const TCase cases[] = {
      {Rows96, TScrollPart::ArrowUp, 3, 2},   {Rows96, TScrollPart::ArrowUp, 0, 0},
      {Rows96, TScrollPart::ArrowDown, 0, 1}, {Rows96, TScrollPart::ArrowDown, 5, 5},
      {Rows96, TScrollPart::TrackDown, 0, 5}, {Long, TScrollPart::TrackDown, 10, 17},
      {Rows96, TScrollPart::TrackUp, 5, 0},   {Long, TScrollPart::TrackUp, 10, 3},
      {Rows96, TScrollPart::Thumb, 3, 3},     {Squeezed, TScrollPart::TrackDown, 4, 4},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Bar.Stepped(c.Part, c.Top), c.Expected)
        << "part " << static_cast<int>(c.Part) << " from " << c.Top;
  }
}

}  // namespace
