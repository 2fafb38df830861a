// The classic controls as drawn, read back pixel by pixel from real windows under Xvfb: the
// details in which they once differed from the system's own controls by a pixel or a colour.
// Skipped without an X server.

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MachineNeeds.h"
#include "MainFormLayout.h"
#include "fltk/DisplayScale.h"
#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/DropDownList.h"
#include "fltk/classic/PushButton.h"

// Last: they bring in Xlib, whose macros (None, Bool, Status) would break the headers above.
#include <FL/fl_draw.H>

#include "TestDisplay.h"

namespace {

using TRgb = std::array<unsigned char, 3>;

TRgb Rgb(Fl_Color color) {
  TRgb rgb{};
  Fl::get_color(color, rgb[0], rgb[1], rgb[2]);
  return rgb;
}

// What a shown window shows, read back from the X server.
class TShot {
 public:
  explicit TShot(Fl_Window& window) : FWidth(window.w()), FHeight(window.h()) {
    // Until the server has mapped the window there is nothing to read back.
    XWindowAttributes attributes{};
    for (int i = 0; i < 250; ++i) {
      Fl::wait(0.02);
      XGetWindowAttributes(fl_display, fl_xid(&window), &attributes);
      if (attributes.map_state == IsViewable) break;
    }
    window.redraw();
    Fl::flush();
    XSync(fl_display, False);
    XImage* image = XGetImage(fl_display, fl_xid(&window), 0, 0, static_cast<unsigned>(FWidth),
                              static_cast<unsigned>(FHeight), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("cannot read the window back");
    FPixels.reserve(static_cast<std::size_t>(FWidth) * FHeight * 3);
    for (int y = 0; y < FHeight; ++y) {
      for (int x = 0; x < FWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);  // 24-bit TrueColor, as Xvfb's
        FPixels.push_back(static_cast<unsigned char>(pixel >> 16));
        FPixels.push_back(static_cast<unsigned char>(pixel >> 8));
        FPixels.push_back(static_cast<unsigned char>(pixel));
      }
    }
    XDestroyImage(image);
  }
  TRgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * FWidth + x) * 3;
    return {FPixels[i], FPixels[i + 1], FPixels[i + 2]};
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  int FWidth, FHeight;
  std::vector<unsigned char> FPixels;
};

// How far right of where text is drawn its first inked column lies, in the UI font.
int LeftBearing(const std::string& text) {
  const classic::TTextFont font = classic::UiTextFont();
  Fl_Offscreen canvas = fl_create_offscreen(100, 30);
  fl_begin_offscreen(canvas);
  fl_color(FL_WHITE);
  fl_rectf(0, 0, 100, 30);
  fl_color(FL_BLACK);
  fl_font(font.Face, font.Size);
  fl_draw(text.c_str(), 10, 20);
  std::vector<unsigned char> pixels(100 * 30 * 3);
  fl_read_image(pixels.data(), 0, 0, 100, 30);
  fl_end_offscreen();
  fl_delete_offscreen(canvas);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 30; ++y)
      if (pixels[(y * 100 + x) * 3] < 128) return x - 10;
  return -1;
}

const char* const Items[] = {"960x600",   "1280x720", "1280x800",  "1360x768",  "1440x900",
                             "1680x1050", "1920x480", "1920x1080", "1920x1200", "2400x600",
                             "2560x1600", "3072x768", "3840x1024"};

// The program's form: the list and the Patch button where it puts them, the button focused.
class ClassicDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DORNVEX_NEED(HaveDisplay(), "an X display");
    scale::SetScale(1.0);
    classic::ChooseUiFont();
    const TFormModel& form = MainFormModel();
    const TControlModel &button = MainFormControl("Button1"), &list = MainFormControl("ComboBox1");
    FForm =
        std::make_unique<Fl_Double_Window>(100, 100, form.ClientWidth, form.ClientHeight, "form");
    FForm->color(classic::ButtonFace());
    FButton = new TPushButton(button.Left, button.Top, button.Width, button.Height, "&Patch");
    FList = new TDropDownList(list.Left, list.Top, list.Width, list.Height);
    for (const char* item : Items) FList->Add(item);
    FList->ItemIndex(0);
    FForm->end();
    FForm->show();
    Fl::check();
    FButton->take_focus();
  }
  void TearDown() override {
    if (FForm) FForm->hide();
    FForm.reset();
    Fl::check();
  }

  std::unique_ptr<Fl_Double_Window> FForm;
  TPushButton* FButton = nullptr;
  TDropDownList* FList = nullptr;
};

struct TDotCase {
  int Width, Height;
  int X, Y;  // from the button's corner
  bool Dot;
};

// 3 px inside the edge, each dot the inverse of the face under it, dotted along the outline
// from the top-right corner, so whether the top-left corner has a dot depends on the width.
TEST_F(ClassicDrawingTest, FocusRectangleOfTheDefaultButton) {
  const TDotCase cases[] = {
      {75, 25, 3, 3, true},    {75, 25, 4, 3, false},  {75, 25, 3, 4, false}, {75, 25, 3, 5, true},
      {75, 25, 71, 3, true},   {75, 25, 71, 21, true}, {75, 25, 4, 4, false}, {52, 26, 3, 3, false},
      {52, 26, 4, 3, true},    {52, 26, 3, 4, true},   {52, 26, 48, 3, true}, {52, 26, 3, 22, true},
      {52, 26, 48, 22, false},
  };
  const TRgb dot{43, 47, 55};  // the inverse of the face
  const TRgb face = Rgb(classic::ButtonFace());
  for (const TDotCase& c : cases) {
    const TControlModel& designed = MainFormControl("Button1");  // its right edge stays put
    FButton->resize(designed.Left + designed.Width - c.Width, designed.Top, c.Width, c.Height);
    const TShot shot(*FForm);
    const TRgb seen = shot.At(FButton->x() + c.X, FButton->y() + c.Y);
    EXPECT_EQ(seen, c.Dot ? dot : face)
        << c.Width << "x" << c.Height << " at " << c.X << "," << c.Y;
  }
}

// The underline runs from the start of the letter's cell for its advance less one pixel, on the
// line below the baseline.
TEST_F(ClassicDrawingTest, MnemonicUnderlineIsOnePixelShorterThanTheLetter) {
  const TShot shot(*FForm);
  const classic::TTextFont font = classic::UiTextFont();
  fl_font(font.Face, font.Size);
  const int letter = static_cast<int>(std::lround(fl_width("P")));
  const int textLeft = FButton->x() + (FButton->w() - classic::MeasuredWidth(font, "Patch")) / 2;
  const int underline = FButton->y() + (FButton->h() - font.Height) / 2 + font.Ascent + 1;
  std::vector<int> black;
  for (int x = FButton->x() + 4; x < FButton->x() + FButton->w() - 4; ++x)
    if (shot.At(x, underline) == TRgb{0, 0, 0}) black.push_back(x);
  ASSERT_FALSE(black.empty());
  EXPECT_EQ(static_cast<int>(black.size()), letter - 1);
  EXPECT_EQ(black.front(), textLeft);
  EXPECT_EQ(black.back(), textLeft + letter - 2);
}

// Item text starts one pixel inside the field's white (and the list's rows).
TEST_F(ClassicDrawingTest, ItemTextOnePixelFromTheEdge) {
  const int bearing = LeftBearing(Items[0]);
  const int rowBearing = LeftBearing(Items[1]);
  ASSERT_GE(bearing, 0);
  ASSERT_GE(rowBearing, 0);
  const auto firstInk = [](const TShot& shot, int left, int right, int top, int bottom) {
    for (int x = left; x < right; ++x)
      for (int y = top; y < bottom; ++y)
        if (shot.At(x, y) == TRgb{0, 0, 0}) return x;
    return -1;
  };
  const TShot form(*FForm);
  // Sunken edge 2 px, then 1 px of white around the text's rectangle.
  const int fieldText = FList->x() + 2 + 1 + 1;
  EXPECT_EQ(firstInk(form, FList->x() + 2, FList->x() + 60, FList->y() + 4, FList->y() + 17),
            fieldText + bearing);

  ASSERT_TRUE(FList->take_focus());
  FList->DropDown();
  Fl_Window* popup = Fl::grab();
  ASSERT_NE(popup, nullptr);
  const TShot list(*popup);
  // The second row, not highlighted: 1 px frame, 13 px rows.
  EXPECT_EQ(firstInk(list, 1, 60, 1 + 13, 1 + 26), 1 + 1 + rowBearing);
  FList->CloseUp(false);
}

// Focused and closed, the field shows the choice highlighted in a dotted rectangle; while its
// list is open it shows it plain, black on white.
TEST_F(ClassicDrawingTest, FieldIsPlainWhileItsListIsOpen) {
  const auto count = [&](const TShot& shot, TRgb color) {
    int n = 0;
    for (int x = FList->x() + 2; x < FList->x() + FList->w() - 18; ++x)
      for (int y = FList->y() + 2; y < FList->y() + FList->h() - 2; ++y)
        n += shot.At(x, y) == color;
    return n;
  };
  const TRgb highlight = Rgb(classic::Highlight());
  const TRgb dot{245, 219, 149};  // the inverse of the highlight
  ASSERT_TRUE(FList->take_focus());
  const TShot focused(*FForm);
  EXPECT_GT(count(focused, highlight), 0);
  EXPECT_GT(count(focused, dot), 0);
  EXPECT_EQ(count(focused, TRgb{0, 0, 0}), 0);

  FList->DropDown();
  ASSERT_TRUE(FList->DroppedDown());
  const TShot dropped(*FForm);
  EXPECT_EQ(count(dropped, highlight), 0);
  EXPECT_EQ(count(dropped, dot), 0);
  EXPECT_GT(count(dropped, TRgb{0, 0, 0}), 0);
  FList->CloseUp(false);
}

// The track's 50% pattern is anchored at the list window's corner (white where the coordinates
// add up to an odd number); the up arrow's tip is 5 px below its button's top, the down arrow's
// base 6 px below its button's top.
TEST_F(ClassicDrawingTest, ScrollTrackPatternAndArrows) {
  ASSERT_TRUE(FList->take_focus());
  FList->DropDown();
  Fl_Window* popup = Fl::grab();
  ASSERT_NE(popup, nullptr);
  const TShot shot(*popup);
  const int left = popup->w() - 1 - 16, top = 1, bottom = popup->h() - 1;
  const TRgb white{255, 255, 255}, face = Rgb(classic::ButtonFace()), black{0, 0, 0};
  int trackRows = 0;
  for (int y = top + 16; y < bottom - 16; ++y) {
    bool patterned = true;
    for (int x = left; x < left + 16; ++x)
      patterned &= shot.At(x, y) == white || shot.At(x, y) == face;
    if (!patterned) continue;  // the thumb
    ++trackRows;
    for (int x = left; x < left + 16; ++x)
      EXPECT_EQ(shot.At(x, y), (x + y) % 2 ? white : face) << x << "," << y;
  }
  EXPECT_GT(trackRows, 10);

  const auto blackIn = [&](int y) {
    int n = 0;
    for (int x = left; x < left + 16; ++x) n += shot.At(x, y) == black;
    return n;
  };
  EXPECT_EQ(blackIn(top + 4), 0);
  EXPECT_EQ(blackIn(top + 5), 1);  // the up arrow's tip
  EXPECT_EQ(blackIn(top + 8), 7);  // its base
  EXPECT_EQ(shot.At(left + 7, top + 5), black);
  const int down = bottom - 16;
  EXPECT_EQ(blackIn(down + 5), 0);
  EXPECT_EQ(blackIn(down + 6), 7);  // the down arrow's base
  EXPECT_EQ(blackIn(down + 9), 1);
  FList->CloseUp(false);
}

}  // namespace

// What a painter throws ends its painting there, at every factor, and goes no further: a
// widget's draw() is called from FLTK, which cannot unwind (PaintEnlarged is noexcept, so an
// escape would end the program).
TEST_F(ClassicDrawingTest, APainterThatThrowsStopsThere) {
  for (const double desktop : {1.0, 2.0}) {
    SCOPED_TRACE(desktop);
    scale::SetScale(desktop);
    int painted = 0;
    FForm->make_current();
    scale::PaintEnlarged(0, 0, 20, 20, FL_WHITE, [&painted](int, int, int, int) {
      ++painted;
      throw std::runtime_error("broken painter");
    });
    EXPECT_EQ(painted, 1);
  }
  scale::SetScale(1.0);
}
