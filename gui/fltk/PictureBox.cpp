#include "PictureBox.h"

#include <FL/fl_draw.H>

#include "ClassicLook.h"

PictureBox::PictureBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  box(FL_NO_BOX);
}

void PictureBox::Picture(TRgbImage picture) {
  Pixels = std::move(picture.Pixels);
  Image = std::make_unique<Fl_RGB_Image>(Pixels.data(), picture.Width, picture.Height, 3);
  const int scaledWidth = classic::Px(picture.Width);
  const int scaledHeight = classic::Px(picture.Height);
  if (scaledWidth != picture.Width || scaledHeight != picture.Height) {
    // copy() owns its pixels, so the decoded buffer is not needed any more.
    Image.reset(static_cast<Fl_RGB_Image*>(Image->copy(scaledWidth, scaledHeight)));
    Pixels.clear();
    Pixels.shrink_to_fit();
  }
  redraw();
}

void PictureBox::draw() {
  if (!Image) return;
  fl_push_clip(x(), y(), w(), h());
  Image->draw(x(), y());
  fl_pop_clip();
}
