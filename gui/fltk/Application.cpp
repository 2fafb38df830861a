#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "core/Backend.h"
#include "dornvex/gui/Forms.h"
#include "fltk/Display.h"
#include "fltk/DisplayScale.h"
#include "fltk/FirstFrame.h"
#include "fltk/Forms.h"
#include "fltk/accessibility/Accessibility.h"
#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/MessageDialog.h"
#include "media/IconGroup.h"
#include "media/Resources.h"

namespace {

// Every window of the program, message boxes included, gets the program icon in all its
// bitmap sizes; the window manager picks the size it needs. The PNG-compressed 256 px image
// is left out: the 128 px one scales down just as well.
void SetProgramIcons() {
  const auto resource = FindProgramResource("MAINICON");
  if (!resource) return;
  std::vector<TRgbaImage> decoded;
  for (const TIconImage& image : ReadIconGroup(*resource)) {
    if (!image.IsPng && image.BitCount == 32) decoded.push_back(DecodeIconImage(image));
  }
  std::vector<std::unique_ptr<Fl_RGB_Image>> images;
  std::vector<const Fl_RGB_Image*> icons;
  for (const TRgbaImage& image : decoded) {
    images.push_back(
        std::make_unique<Fl_RGB_Image>(image.Pixels.data(), image.Width, image.Height, 4));
    icons.push_back(images.back().get());
  }
  // FLTK copies the images.
  Fl_Window::default_icons(icons.data(), static_cast<int>(icons.size()));
}

// The application's half: the X display, FLTK's event loop and the classic message box.
class TFltkApplication final : public TApplicationPeer {
 public:
  void Initialize() override {
    OpenDisplay();
    scale::SetScale(DisplayDpi() / DesignDpi);
    // Every window lays itself out again when the scale changes (scale::TScaleListener).
    WatchDisplayDpi([](double dpi) { scale::SetScale(dpi / DesignDpi); });
    try {
      SetProgramIcons();
    } catch (const std::exception& error) {
      ReportUnhandled(&error);  // a broken icon is no reason to stop the program
    }
  }

  std::unique_ptr<TFormPeer> MakeForm() override { return MakeFormPeer(); }

  void Run(const TForm& mainForm, const std::string& applicationTitle) override {
    // Whether a screen reader listens is asked once the window is on the screen: a player
    // without one waits for nothing.
    AfterFirstFrame([applicationTitle] { StartAccessibility(applicationTitle); });
    while (mainForm.Visible()) Fl::wait();
    AfterFirstFrame(nullptr);
    StopAccessibility();
  }

  void ProcessMessages() override { Fl::check(); }

  void ShowBox(const std::string& caption, const std::string& text, TBoxIcon icon) override {
    RunMessageDialog(caption, text, icon);
  }
};

}  // namespace

std::unique_ptr<TApplicationPeer> MakeApplicationPeer() {
  return std::make_unique<TFltkApplication>();
}
