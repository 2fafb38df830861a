#pragma once
// The widget behind TImage: a picture at its natural size at the widget's top-left corner,
// clipped to the widget and never stretched or centred, with the window showing through
// wherever the picture does not reach.

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <vector>

#include "media/Jpeg.h"

class TPictureBox : public Fl_Widget {
 public:
  TPictureBox(int x, int y, int w, int h);

  // Takes the decoded picture and, off 96 dpi, resizes it once by the display scale.
  void Picture(TRgbImage picture);
  int PictureWidth() const { return FImage ? FImage->w() : 0; }
  int PictureHeight() const { return FImage ? FImage->h() : 0; }

 protected:
  void draw() override;

 private:
  std::vector<std::uint8_t> FPixels;  // the image's own buffer; Fl_RGB_Image only points at it
  std::unique_ptr<Fl_RGB_Image> FImage;
};
