#include "dornvex/gui/Forms.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>

#include "core/FormBinding.h"
#include "core/FormModel.h"
#include "fltk/ControlPeer.h"
#include "fltk/DetachedFromOpenGroup.h"
#include "fltk/PictureBox.h"
#include "fltk/WindowFrame.h"
#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/DropDownList.h"
#include "fltk/classic/PushButton.h"

// A rectangle as the form description gives it, in design pixels (96 dpi).
struct TDesignRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TForm::TState {
  // Declared first so it is destroyed last: the controls take their widgets off it.
  std::unique_ptr<Fl_Double_Window> Window;
  std::vector<std::unique_ptr<TControl>> Controls;
  // Where the description puts the window and each control, to place them at every scale.
  TDesignRect WindowRect;
  bool SizeKept = false;  // the window manager may not resize it
  std::vector<TDesignRect> ControlRects;
  // Lays the window out again when the display's scale changes; made with the window.
  std::unique_ptr<classic::TScaleListener> Rescaled;

  // The window and its controls at the display's scale now. A shown window keeps its centre
  // where it is; one not yet shown takes its designed place.
  void Rescale();
  // FLTK keeps pointers to the window's texts, so they live here.
  std::string CaptionText;
  std::string IconLabel;
  bool VisibleAtStart = false;
  bool EverShown = false;
  TFormPlacement Placement = TFormPlacement::Designed;
  bool FixedSize = false;
  TControl* FirstFocus = nullptr;
};

namespace {

Fl_Color ColorOf(const TFormColor& color) {
  switch (color.System) {
    case TSystemColor::ButtonFace: return classic::ButtonFace();
    case TSystemColor::Window: return classic::WindowColor();
    case TSystemColor::Rgb: break;
  }
  return fl_rgb_color(color.Red, color.Green, color.Blue);
}

void SetUpWindow(Fl_Double_Window& window, const TFormModel& model) {
  window.resize(classic::Px(model.Left), classic::Px(model.Top), classic::Px(model.ClientWidth),
                classic::Px(model.ClientHeight));
  if (model.BorderStyle != TBorderStyle::Sizeable) {
    window.size_range(window.w(), window.h(), window.w(), window.h());
  }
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

std::unique_ptr<TControl> MakeControl(TForm& form, const TControlModel& described) {
  std::unique_ptr<TControl> control;
  switch (described.Class) {
    case TControlClass::Image: {
      auto image = std::make_unique<TImage>(&form);
      if (described.Picture) WidgetOf<TPictureBox>(*image).Picture(*described.Picture);
      control = std::move(image);
      break;
    }
    case TControlClass::Button: {
      auto button = std::make_unique<TButton>(&form);
      WidgetOf<TPushButton>(*button).Caption(described.Caption);
      control = std::move(button);
      break;
    }
    case TControlClass::ComboBox: {
      auto comboBox = std::make_unique<TComboBox>(&form);
      auto& list = WidgetOf<TDropDownList>(*comboBox);
      if (described.ItemHeight) list.ItemHeight(*described.ItemHeight);
      list.DropDownCount(described.DropDownCount);
      for (const std::string& item : described.Items) list.Add(item);
      list.ItemIndex(described.ItemIndex);
      control = std::move(comboBox);
      break;
    }
  }
  Fl_Widget& widget = *PeerOf(*control).Widget;
  if (!described.TabStop) widget.clear_visible_focus();
  return control;
}

void Place(Fl_Widget& widget, const TDesignRect& rect) {
  using classic::Px;
  widget.resize(Px(rect.Left), Px(rect.Top), Px(rect.Width), Px(rect.Height));
}

}  // namespace

void TForm::TState::Rescale() {
  Fl_Double_Window& window = *Window;
  const int width = classic::Px(WindowRect.Width), height = classic::Px(WindowRect.Height);
  if (SizeKept) window.size_range(width, height, width, height);
  if (window.shown()) {
    window.resize(window.x() + (window.w() - width) / 2, window.y() + (window.h() - height) / 2,
                  width, height);
  } else {
    window.resize(classic::Px(WindowRect.Left), classic::Px(WindowRect.Top), width, height);
  }
  for (std::size_t i = 0; i < Controls.size(); ++i) {
    Fl_Widget& widget = *PeerOf(*Controls[i]).Widget;
    Place(widget, ControlRects[i]);
    if (auto* list = dynamic_cast<TDropDownList*>(&widget)) list->ScaleChanged();
  }
  window.redraw();
}

std::vector<TControl*> TForm::Realise(const TFormModel& model) {
  TState& state = *FState;
  state.CaptionText = model.Caption;
  state.VisibleAtStart = model.Visible;
  state.Placement = model.Placement;
  state.FixedSize = model.BorderStyle == TBorderStyle::Fixed;
  state.Window->label(state.CaptionText.c_str());
  SetUpWindow(*state.Window, model);
  state.WindowRect = {model.Left, model.Top, model.ClientWidth, model.ClientHeight};
  state.SizeKept = model.BorderStyle != TBorderStyle::Sizeable;

  // FLTK moves the focus in the order of the window's children: the model's tab order.
  std::vector<TControl*> made;
  for (const TControlModel& described : model.Controls) {
    std::unique_ptr<TControl> control = MakeControl(*this, described);
    Fl_Widget& widget = *PeerOf(*control).Widget;
    state.ControlRects.push_back(
        {described.Left, described.Top, described.Width, described.Height});
    Place(widget, state.ControlRects.back());
    state.Window->add(widget);
    if (!state.FirstFocus && described.TabOrder >= 0 && widget.visible_focus()) {
      state.FirstFocus = control.get();
    }
    made.push_back(control.get());
    state.Controls.push_back(std::move(control));
  }
  return made;
}

TForm::TForm(TComponent* owner)
    : TComponent(owner),
      FBindings(std::make_unique<TFormBindings>()),
      FState(std::make_unique<TState>()) {
  Application->Initialize();  // the scale must be known before anything is placed
  {
    const TDetachedFromOpenGroup detached;
    FState->Window = std::make_unique<Fl_Double_Window>(0, 0, 1, 1);
    FState->Window->end();
  }
  // Escape would close an FLTK window; this one closes only when asked by the window manager.
  FState->Window->callback([](Fl_Widget* window, void*) {
    if (Fl::event() == FL_CLOSE) window->hide();
  });
  FState->Rescaled =
      std::make_unique<classic::TScaleListener>([state = FState.get()] { state->Rescale(); });
}

TForm::~TForm() = default;

std::string TForm::Caption() const {
  return FState->CaptionText;
}
int TForm::ClientWidth() const {
  return FState->Window->w();
}
int TForm::ClientHeight() const {
  return FState->Window->h();
}

bool TForm::Visible() const {
  return FState->EverShown ? FState->Window->shown() != 0 : FState->VisibleAtStart;
}

void TForm::Show() {
  Fl_Double_Window& window = *FState->Window;
  const bool opening = !window.shown();
  if (opening) {
    window.xclass(Application->Title.c_str());
    FState->IconLabel = Application->Title;
    window.label(FState->CaptionText.c_str(), FState->IconLabel.c_str());
    if (FState->Placement == TFormPlacement::CentreOnScreen) {
      int x = 0, y = 0, w = 0, h = 0;
      Fl::screen_work_area(x, y, w, h, 0);
      window.position(x + (w - window.w()) / 2, y + (h - window.h()) / 2);
    } else if (FState->Placement == TFormPlacement::WindowManager) {
      window.free_position();
    }
  }
  if (FState->FixedSize) {
    ShowFramed(window, TWindowFrame::FixedMain);
  } else {
    window.show();
  }
  FState->EverShown = true;
  if (opening && FState->FirstFocus) FState->FirstFocus->SetFocus();
}

TControl* TForm::ActiveControl() const {
  for (const auto& control : FState->Controls) {
    if (control->Focused()) return control.get();
  }
  return nullptr;
}

std::uintptr_t TForm::Handle() const {
  return FState->Window->shown() ? fl_xid(FState->Window.get()) : 0;
}
