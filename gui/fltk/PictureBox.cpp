/*
 * Holds a decoded picture's bytes with an FLTK image over them, and paints it unscaled through
 * PaintEnlarged(), which does any enlarging.
 */
#include "fltk/PictureBox.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "fltk/DisplayScale.h"
#include "fltk/classic/ClassicLook.h"

TPictureBox::TPictureBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  box(FL_NO_BOX);
}

void TPictureBox::Picture(TRgbImage picture) {
  FPixels = std::move(picture.Pixels);
  // Made after the move, so it points at the bytes FPixels now owns.
  FImage = std::make_unique<Fl_RGB_Image>(FPixels.data(), picture.Width, picture.Height, 3);
  redraw();
}

int TPictureBox::PictureWidth() const {
  // At factor 2 a picture 100 wide gives 200.
  return FImage ? scale::Px(FImage->w()) : 0;
}
int TPictureBox::PictureHeight() const {
  return FImage ? scale::Px(FImage->h()) : 0;
}

void TPictureBox::draw() {
  if (!FImage) return;
  const Fl_Color background = window() ? window()->color() : FL_BACKGROUND_COLOR;
  scale::PaintEnlarged(x(), y(), w(), h(), background, [this](int px, int py, int pw, int ph) {
    // These are the painter's coordinates: at factor 2 a 200 x 100 widget gives 0, 0, 100, 50.
    fl_push_clip(px, py, pw, ph);
    FImage->draw(px, py);
    fl_pop_clip();
  });
}
