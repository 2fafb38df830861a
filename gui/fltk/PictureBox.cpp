#include "fltk/PictureBox.h"

#include <FL/fl_draw.H>

#include "fltk/classic/ClassicLook.h"

TPictureBox::TPictureBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  box(FL_NO_BOX);
}

void TPictureBox::Picture(TRgbImage picture) {
  FPixels = std::move(picture.Pixels);
  FImage = std::make_unique<Fl_RGB_Image>(FPixels.data(), picture.Width, picture.Height, 3);
  const int scaledWidth = classic::Px(picture.Width);
  const int scaledHeight = classic::Px(picture.Height);
  if (scaledWidth != picture.Width || scaledHeight != picture.Height) {
    // copy() owns its pixels, so the decoded buffer is not needed any more.
    FImage.reset(static_cast<Fl_RGB_Image*>(FImage->copy(scaledWidth, scaledHeight)));
    FPixels.clear();
    FPixels.shrink_to_fit();
  }
  redraw();
}

void TPictureBox::draw() {
  if (!FImage) return;
  fl_push_clip(x(), y(), w(), h());
  FImage->draw(x(), y());
  fl_pop_clip();
}
