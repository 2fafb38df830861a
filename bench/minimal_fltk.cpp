// The yardstick for start-up: the same window made of FLTK's stock widgets, with nothing of
// our own (stock JPEG loader, stock choice list, stock button).
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Window.H>

#include <initializer_list>

int main(int argc, char** argv) {
  Fl_Window window(213, 118, "KVZ:RD v1.0");
  Fl_Box banner(6, 6, 203, 79);
  Fl_JPEG_Image picture(argc > 1 ? argv[1] : "banner.jpg");
  banner.image(picture);
  banner.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
  Fl_Button patch(132, 88, 75, 25, "&Patch");
  Fl_Choice list(8, 91, 117, 21);
  for (const char* item :
       {"960x600", "1280x720", "1280x800", "1360x768", "1440x900", "1680x1050", "1920x480",
        "1920x1080", "1920x1200", "2400x600", "2560x1600", "3072x768", "3840x1024"})
    list.add(item);
  list.value(0);
  window.end();
  window.show();
  return Fl::run();
}
