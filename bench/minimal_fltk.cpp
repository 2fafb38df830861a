// The yardstick for start-up: the same window made of FLTK's stock widgets, with nothing of
// our own (stock JPEG loader, stock choice list, stock button). The layout (FORM_*) is the
// program's form description's, given by CMake.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Window.H>

#include <initializer_list>

int main(int argc, char** argv) {
  Fl_Window window(FORM_FORM1, "KVZ:RD v1.0");
  Fl_Box banner(FORM_IMAGE1);
  Fl_JPEG_Image picture(argc > 1 ? argv[1] : "banner.jpg");
  banner.image(picture);
  banner.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
  Fl_Button patch(FORM_BUTTON1, "&Patch");
  Fl_Choice list(FORM_COMBOBOX1);
  for (const char* item :
       {"960x600", "1280x720", "1280x800", "1360x768", "1440x900", "1680x1050", "1920x480",
        "1920x1080", "1920x1200", "2400x600", "2560x1600", "3072x768", "3840x1024"})
    list.add(item);
  list.value(0);
  window.end();
  window.show();
  return Fl::run();
}
