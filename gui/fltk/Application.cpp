#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <stdexcept>

#include "core/ErrorText.h"
#include "dornvex/gui/Forms.h"
#include "fltk/ControlPeer.h"
#include "fltk/Display.h"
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

TApplication TheApplication;

}  // namespace

TApplication* Application = &TheApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  OpenDisplay();
  classic::SetScale(DisplayDpi() / DesignDpi);
  // Every window lays itself out again when the scale changes (classic::TScaleListener).
  WatchDisplayDpi([](double dpi) { classic::SetScale(dpi / DesignDpi); });
  try {
    SetProgramIcons();
  } catch (const std::exception& error) {
    HandleException(error);  // a broken icon is no reason to stop the program
  }
}

void TApplication::Run() {
  if (!FMainForm) return;
  if (!FMainForm->Visible()) FMainForm->Show();
  while (FMainForm->Visible()) Fl::wait();
}

void TApplication::ProcessMessages() {
  Fl::check();
}

void TApplication::HandleException(const std::exception& error) {
  RunMessageDialog(Title, ErrorBoxText(error.what()), TDialogIcon::Stop);
}

void InvokeEventHandler(const TNotifyEvent& handler, TObject* sender) noexcept {
  if (!handler) return;
  try {
    handler(sender);
  } catch (const std::exception& error) {
    Application->HandleException(error);
  } catch (...) {
    Application->HandleException(std::runtime_error("Unknown error"));
  }
}
