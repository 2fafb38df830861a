// A form's window: an FLTK double-buffered window laid out at the display's scale, and laid out
// again when the scale changes.
#include "fltk/Forms.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/FormModel.h"
#include "dornvex/gui/Forms.h"
#include "fltk/ControlPeers.h"
#include "fltk/DetachedFromOpenGroup.h"
#include "fltk/DisplayScale.h"
#include "fltk/FirstFrame.h"
#include "fltk/WindowFrame.h"
#include "fltk/classic/ClassicLook.h"

namespace {

// A rectangle as the form description gives it, in design pixels (96 dpi).
struct TDesignRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

Fl_Color ColorOf(const TFormColor& color) {
  switch (color.System) {
    case TSystemColor::ButtonFace: return classic::ButtonFace();
    case TSystemColor::Window: return classic::WindowColor();
    case TSystemColor::Rgb: break;
  }
  return fl_rgb_color(color.Red, color.Green, color.Blue);
}

void Place(Fl_Widget& widget, const TDesignRect& rect) {
  using scale::Px;
  widget.resize(Px(rect.Left), Px(rect.Top), Px(rect.Width), Px(rect.Height));
}

// A form's window, which says when it has first been drawn.
class TFormWindow final : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;

 protected:
  void draw() override {
    Fl_Double_Window::draw();
    FirstFrameDrawn();
  }
};

class TFltkForm final : public TFormPeer {
 public:
  TFltkForm();

  void Realise(const TFormModel& model) override;
  std::unique_ptr<TImagePeer> AddImage(const TControlModel& described) override;
  std::unique_ptr<TButtonPeer> AddButton(const TControlModel& described, bool firstFocus,
                                         std::function<void()> clicked) override;
  std::unique_ptr<TComboBoxPeer> AddComboBox(const TControlModel& described,
                                             bool firstFocus) override;
  int ClientWidth() const override { return FWindow->w(); }
  int ClientHeight() const override { return FWindow->h(); }
  void Show(const TFormShowing& showing) override;
  bool Shown() const override { return FWindow->shown() != 0; }
  std::uintptr_t Handle() const override { return FWindow->shown() ? fl_xid(FWindow.get()) : 0; }

 private:
  // Places the control's widget and adds it to the window, whose children FLTK moves the focus
  // through in order: the model's tab order. rescaled: what the widget does once placed anew
  // at another scale, beyond being redrawn.
  void Add(Fl_Widget& widget, const TControlModel& described,
           std::function<void()> rescaled = nullptr);
  // The window and its controls at the display's scale now. A shown window keeps its centre
  // where it is; one not yet shown takes its designed place.
  void Rescale();

  std::unique_ptr<TFormWindow> FWindow;
  // Where the description puts the window and each control, to place them at every scale.
  // The controls' widgets leave the window before it goes (ControlPeers.h).
  TDesignRect FWindowRect;
  bool FSizeKept = false;  // the window manager may not resize it
  struct TPlaced {
    Fl_Widget* Widget;
    TDesignRect Rect;
    std::function<void()> Rescaled;
  };
  std::vector<TPlaced> FPlaced;
  // FLTK keeps pointers to the window's texts, so they live here.
  std::string FCaption;
  std::string FIconLabel;
  std::string FClass;
  Fl_Widget* FFirstFocus = nullptr;  // takes the focus when the window first opens
  TFormPlacement FPlacement = TFormPlacement::Designed;
  bool FFixedSize = false;
  // Lays the window out again when the display's scale changes.
  scale::TScaleListener FRescaled{[this] { Rescale(); }};
};

TFltkForm::TFltkForm() {
  {
    const TDetachedFromOpenGroup detached;
    FWindow = std::make_unique<TFormWindow>(0, 0, 1, 1);
    FWindow->end();
  }
  // Escape would close an FLTK window; this one closes only when asked by the window manager.
  FWindow->callback([](Fl_Widget* window, void*) {
    if (Fl::event() == FL_CLOSE) window->hide();
  });
}

void TFltkForm::Realise(const TFormModel& model) {
  Fl_Double_Window& window = *FWindow;
  FCaption = model.Caption;
  FPlacement = model.Placement;
  FFixedSize = model.BorderStyle == TBorderStyle::Fixed;
  window.label(FCaption.c_str());
  FWindowRect = {model.Left, model.Top, model.ClientWidth, model.ClientHeight};
  FSizeKept = model.BorderStyle != TBorderStyle::Sizeable;
  window.resize(scale::Px(model.Left), scale::Px(model.Top), scale::Px(model.ClientWidth),
                scale::Px(model.ClientHeight));
  if (FSizeKept) window.size_range(window.w(), window.h(), window.w(), window.h());
  // The controls keep their designed places, times the scale, whatever the window's size.
  window.resizable(nullptr);
  if (model.BorderStyle == TBorderStyle::Borderless) window.border(0);
  // The border icons are the window manager's: a fixed-size window gets no maximize button
  // whatever the set says, and the others are always there.
  window.color(ColorOf(model.Color));
  // The look's UI font stands in for the described one: it is a bitmap-era sans.
  classic::ChooseUiFont();
  if (model.FontHeight != 0) classic::SetUiFontHeight(std::abs(model.FontHeight));
}

void TFltkForm::Add(Fl_Widget& widget, const TControlModel& described,
                    std::function<void()> rescaled) {
  if (!described.TabStop) widget.clear_visible_focus();
  FPlaced.push_back({&widget,
                     {described.Left, described.Top, described.Width, described.Height},
                     std::move(rescaled)});
  Place(widget, FPlaced.back().Rect);
  FWindow->add(widget);
}

std::unique_ptr<TImagePeer> TFltkForm::AddImage(const TControlModel& described) {
  auto image = std::make_unique<TFltkImage>();
  if (described.Picture) image->Widget().Picture(*described.Picture);
  Add(image->Widget(), described);
  return image;
}

std::unique_ptr<TButtonPeer> TFltkForm::AddButton(const TControlModel& described, bool firstFocus,
                                                  std::function<void()> clicked) {
  auto button = std::make_unique<TFltkButton>(described.Caption, std::move(clicked));
  Add(button->Widget(), described);
  if (firstFocus) FFirstFocus = &button->Widget();
  return button;
}

std::unique_ptr<TComboBoxPeer> TFltkForm::AddComboBox(const TControlModel& described,
                                                      bool firstFocus) {
  auto comboBox = std::make_unique<TFltkComboBox>();
  TDropDownList& list = comboBox->Widget();
  if (described.ItemHeight) list.ItemHeight(*described.ItemHeight);
  list.DropDownCount(described.DropDownCount);
  // An open list follows its control.
  Add(list, described, [&list] { list.ScaleChanged(); });
  if (firstFocus) FFirstFocus = &list;
  return comboBox;
}

void TFltkForm::Rescale() {
  Fl_Double_Window& window = *FWindow;
  const int width = scale::Px(FWindowRect.Width), height = scale::Px(FWindowRect.Height);
  if (FSizeKept) window.size_range(width, height, width, height);
  if (window.shown()) {
    window.resize(window.x() + (window.w() - width) / 2, window.y() + (window.h() - height) / 2,
                  width, height);
  } else {
    window.resize(scale::Px(FWindowRect.Left), scale::Px(FWindowRect.Top), width, height);
  }
  for (const TPlaced& placed : FPlaced) {
    Place(*placed.Widget, placed.Rect);
    if (placed.Rescaled) placed.Rescaled();
  }
  window.redraw();
}

void TFltkForm::Show(const TFormShowing& showing) {
  Fl_Double_Window& window = *FWindow;
  const bool opening = !window.shown();
  if (opening) {
    FClass = showing.ApplicationTitle;
    window.xclass(FClass.c_str());
    FIconLabel = showing.ApplicationTitle;
    window.label(FCaption.c_str(), FIconLabel.c_str());
    if (FPlacement == TFormPlacement::CentreOnScreen) {
      int x = 0, y = 0, w = 0, h = 0;
      Fl::screen_work_area(x, y, w, h, 0);
      window.position(x + (w - window.w()) / 2, y + (h - window.h()) / 2);
    } else if (FPlacement == TFormPlacement::WindowManager) {
      window.free_position();
    }
  }
  if (FFixedSize) {
    ShowFramed(window, TWindowFrame::FixedMain);
  } else {
    window.show();
  }
  if (opening && FFirstFocus) FFirstFocus->take_focus();
}

}  // namespace

std::unique_ptr<TFormPeer> MakeFormPeer() {
  return std::make_unique<TFltkForm>();
}
