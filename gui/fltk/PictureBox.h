#pragma once
// The widget behind TImage: a picture at its natural size at the widget's top-left corner,
// clipped to the widget and never stretched or centred, with the window showing through
// wherever the picture does not reach. On a scaled display it is enlarged with the rest of the
// window, each pixel a block (ClassicLook.h).

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <vector>

#include "media/Jpeg.h"

class TPictureBox : public Fl_Widget {
 public:
  TPictureBox(int x, int y, int w, int h);

  void Picture(TRgbImage picture);  // takes the decoded picture
  int PictureWidth() const;         // as shown, in device pixels
  int PictureHeight() const;

 protected:
  void draw() override;

 private:
  std::vector<std::uint8_t> FPixels;  // the image's own buffer; Fl_RGB_Image only points at it
  std::unique_ptr<Fl_RGB_Image> FImage;
};
