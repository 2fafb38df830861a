#include "Forms.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "ClassicLook.h"
#include "ControlPeer.h"
#include "DetachedFromOpenGroup.h"
#include "DropDownList.h"
#include "FormDescription.h"
#include "Jpeg.h"
#include "PictureBox.h"
#include "PushButton.h"
#include "Resources.h"

namespace {

enum class TPlacement { Designed, CentreOnScreen, WindowManager };

}  // namespace

struct TForm::TState {
  // Declared first so it is destroyed last: the controls take their widgets off it.
  std::unique_ptr<Fl_Double_Window> Window;
  std::vector<std::unique_ptr<TControl>> Controls;
  std::map<std::string, TMemberSetter, std::less<>> Members;
  std::map<std::string, TNotifyEvent, std::less<>> Handlers;
  // FLTK keeps pointers to the window's texts, so they live here.
  std::string CaptionText;
  std::string IconLabel;
  bool VisibleAtStart = false;
  bool EverShown = false;
  TPlacement Placement = TPlacement::Designed;
  TControl* FirstFocus = nullptr;
};

// Builds a form from its description, the way the class library streams one in.
class TFormReader {
 public:
  explicit TFormReader(TForm& form) : Form(form), State(*form.FState) {}

  void Read(const TObjectDescription& root) {
    Form.Name(root.Name);
    RequireProperties(root, {"ClientWidth", "ClientHeight"});
    for (const TProperty& property : root.Properties) ReadFormProperty(property);
    ApplyFormSettings();
    for (const TObjectDescription& child : root.Children) ReadControl(child);
    for (const auto& [name, setter] : State.Members) {
      if (!Created.contains(name)) {
        throw EFormDescriptionError(
            root.Line, "the form declares " + name + ", which its description does not have");
      }
    }
    ArrangeTabOrder();
  }

 private:
  TForm& Form;
  TForm::TState& State;
  std::set<std::string, std::less<>> Created;

  // Form settings are collected first and applied together, since they depend on each other.
  int ClientWidth = 0;
  int ClientHeight = 0;
  int Left = 0;
  int Top = 0;
  bool FixedSize = true;
  bool Borderless = false;
  Fl_Color Color = classic::ButtonFace();
  int FontHeight = 0;

  [[noreturn]] static void Fail(const TProperty& property, const std::string& what) {
    throw EFormDescriptionError(property.Line, property.Name + ": " + what);
  }

  static void Expect(const TProperty& property, TPropertyValue::TKind kind, const char* what) {
    if (property.Value.Kind != kind) Fail(property, std::string("expected ") + what);
  }

  static int Integer(const TProperty& property, int low = -32768, int high = 32767) {
    Expect(property, TPropertyValue::TKind::Integer, "a number");
    if (property.Value.Integer < low || property.Value.Integer > high) {
      Fail(property, "out of range " + std::to_string(low) + ".." + std::to_string(high));
    }
    return static_cast<int>(property.Value.Integer);
  }

  static const std::string& String(const TProperty& property) {
    Expect(property, TPropertyValue::TKind::String, "a quoted string");
    return property.Value.Text;
  }

  static const std::string& Identifier(const TProperty& property) {
    Expect(property, TPropertyValue::TKind::Identifier, "a name");
    return property.Value.Text;
  }

  static bool Boolean(const TProperty& property) {
    const std::string& value = Identifier(property);
    if (value == "True") return true;
    if (value == "False") return false;
    Fail(property, "expected True or False, not " + value);
  }

  template <class TValue>
  static TValue OneOf(const TProperty& property,
                      std::initializer_list<std::pair<const char*, TValue>> choices) {
    const std::string& value = Identifier(property);
    for (const auto& [name, result] : choices) {
      if (value == name) return result;
    }
    Fail(property, "unsupported value " + value);
  }

  static void RequireProperties(const TObjectDescription& object,
                                std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
      if (!object.Find(name)) {
        throw EFormDescriptionError(object.Line,
                                    object.Name + " has no " + std::string(name) + " property");
      }
    }
  }

  static Fl_Color ColorValue(const TProperty& property) {
    if (property.Value.Kind == TPropertyValue::TKind::Integer) {
      // The class library's colour numbers are 0x00BBGGRR.
      const int bgr = Integer(property, 0, 0xFFFFFF);
      return fl_rgb_color(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    }
    return OneOf<Fl_Color>(property, {{"clBtnFace", classic::ButtonFace()},
                                      {"clWindow", classic::WindowColor()},
                                      {"clWhite", FL_WHITE},
                                      {"clBlack", FL_BLACK}});
  }

  void ReadFormProperty(const TProperty& property) {
    const std::string& name = property.Name;
    if (name == "Caption") {
      State.CaptionText = String(property);
    } else if (name == "ClientWidth") {
      ClientWidth = Integer(property, 1, 32767);
    } else if (name == "ClientHeight") {
      ClientHeight = Integer(property, 1, 32767);
    } else if (name == "Left") {
      Left = Integer(property);
    } else if (name == "Top") {
      Top = Integer(property);
    } else if (name == "BorderStyle") {
      const std::string& style = Identifier(property);
      if (style == "bsNone") {
        Borderless = true;
      } else {
        FixedSize = OneOf<bool>(property, {{"bsSingle", true},
                                           {"bsDialog", true},
                                           {"bsToolWindow", true},
                                           {"bsSizeable", false},
                                           {"bsSizeToolWin", false}});
      }
    } else if (name == "BorderIcons") {
      // A fixed-size window gets no maximize button from the window manager whatever the
      // set says, and the others are always there; the members are only checked.
      Expect(property, TPropertyValue::TKind::Set, "a [set]");
      for (const std::string& icon : property.Value.Items) {
        if (icon != "biSystemMenu" && icon != "biMinimize" && icon != "biMaximize" &&
            icon != "biHelp") {
          Fail(property, "unknown border icon " + icon);
        }
      }
    } else if (name == "Color") {
      Color = ColorValue(property);
    } else if (name == "Font.Name") {
      String(property);  // the look's UI font stands in for it: it is a bitmap-era sans
    } else if (name == "Font.Height") {
      FontHeight = Integer(property, -1000, 1000);
    } else if (name == "Position") {
      State.Placement =
          OneOf<TPlacement>(property, {{"poDesigned", TPlacement::Designed},
                                       {"poDesktopCenter", TPlacement::CentreOnScreen},
                                       {"poScreenCenter", TPlacement::CentreOnScreen},
                                       {"poDefault", TPlacement::WindowManager},
                                       {"poDefaultPosOnly", TPlacement::WindowManager}});
    } else if (name == "Visible") {
      State.VisibleAtStart = Boolean(property);
    } else if (name == "Width" || name == "Height" || name == "PixelsPerInch" ||
               name == "TextHeight" || name == "OldCreateOrder" || name == "Font.Charset" ||
               name == "Font.Color" || name == "Font.Style") {
      // Written by the designer; the client size, the display scale and the look decide these.
    } else {
      Fail(property, "the form has no such property");
    }
  }

  void ApplyFormSettings() {
    Fl_Double_Window& window = *State.Window;
    window.label(State.CaptionText.c_str());
    window.resize(classic::Px(Left), classic::Px(Top), classic::Px(ClientWidth),
                  classic::Px(ClientHeight));
    if (FixedSize) window.size_range(window.w(), window.h(), window.w(), window.h());
    if (Borderless) window.border(0);
    window.color(Color);
    const Fl_Font face = classic::ChooseUiFont();
    if (FontHeight != 0) classic::SetUiFont(face, std::max(1, classic::Px(std::abs(FontHeight))));
  }

  void ReadControl(const TObjectDescription& object) {
    if (!object.Children.empty()) {
      throw EFormDescriptionError(object.Children.front().Line,
                                  object.Name + " cannot hold other objects");
    }
    std::unique_ptr<TControl> control;
    if (object.ClassName == "TImage") {
      control = std::make_unique<TImage>(&Form);
    } else if (object.ClassName == "TButton") {
      control = std::make_unique<TButton>(&Form);
    } else if (object.ClassName == "TComboBox") {
      control = std::make_unique<TComboBox>(&Form);
    } else {
      throw EFormDescriptionError(object.Line,
                                  "unknown class " + object.ClassName + " of " + object.Name);
    }
    control->Name(object.Name);
    if (!Created.insert(object.Name).second) {
      throw EFormDescriptionError(object.Line, "a second object named " + object.Name);
    }

    RequireProperties(object, {"Left", "Top", "Width", "Height"});
    for (const TProperty& property : object.Properties) {
      if (!ReadBounds(*control, property) && !ReadClassProperty(*control, property)) {
        Fail(property, object.ClassName + " has no such property");
      }
    }
    State.Window->add(*PeerOf(*control).Widget);

    const auto member = State.Members.find(object.Name);
    if (member == State.Members.end()) {
      throw EFormDescriptionError(object.Line, "the form declares no member " + object.Name);
    }
    if (!member->second(*control)) {
      throw EFormDescriptionError(
          object.Line, "the form's member " + object.Name + " is not a " + object.ClassName);
    }
    State.Controls.push_back(std::move(control));
  }

  static bool ReadBounds(TControl& control, const TProperty& property) {
    Fl_Widget& widget = *PeerOf(control).Widget;
    const std::string& name = property.Name;
    if (name == "Left") {
      widget.position(classic::Px(Integer(property)), widget.y());
    } else if (name == "Top") {
      widget.position(widget.x(), classic::Px(Integer(property)));
    } else if (name == "Width") {
      widget.size(classic::Px(Integer(property, 0)), widget.h());
    } else if (name == "Height") {
      widget.size(widget.w(), classic::Px(Integer(property, 0)));
    } else {
      return false;
    }
    return true;
  }

  bool ReadClassProperty(TControl& control, const TProperty& property) {
    const std::string& name = property.Name;
    if (auto* image = dynamic_cast<TImage*>(&control)) {
      if (name != "Picture.Data") return false;
      Expect(property, TPropertyValue::TKind::Binary, "{binary data}");
      try {
        static_cast<PictureBox&>(*PeerOf(*image).Widget).Picture(DecodeJpeg(JpegOf(property)));
      } catch (const EJpegError& error) {
        Fail(property, error.what());
      }
      return true;
    }
    if (name == "TabOrder") {
      control.FTabOrder = Integer(property, 0, 32767);
      return true;
    }
    if (name == "TabStop") {
      if (!Boolean(property)) PeerOf(control).Widget->clear_visible_focus();
      return true;
    }
    if (auto* button = dynamic_cast<TButton*>(&control)) {
      if (name == "Caption") {
        static_cast<PushButton&>(*PeerOf(*button).Widget).Caption(String(property));
      } else if (name == "OnClick") {
        button->OnClick = Handler(property);
      } else {
        return false;
      }
      return true;
    }
    if (auto* comboBox = dynamic_cast<TComboBox*>(&control)) {
      auto& list = static_cast<DropDownList&>(*PeerOf(*comboBox).Widget);
      if (name == "Style") {
        OneOf<bool>(property, {{"csDropDownList", true}});
      } else if (name == "ItemHeight") {
        list.ItemHeight(Integer(property, 1, 255));
      } else if (name == "DropDownCount") {
        list.DropDownCount(Integer(property, 1, 255));
      } else if (name == "Items.Strings") {
        Expect(property, TPropertyValue::TKind::StringList, "( 'string' list )");
        for (const std::string& item : property.Value.Items) list.Add(item);
      } else if (name == "ItemIndex") {
        list.ItemIndex(Integer(property, -1));
      } else {
        return false;
      }
      return true;
    }
    return false;
  }

  TNotifyEvent Handler(const TProperty& property) const {
    const std::string& name = Identifier(property);
    const auto handler = State.Handlers.find(name);
    if (handler == State.Handlers.end()) Fail(property, "the form has no handler " + name);
    return handler->second;
  }

  // The designer stores a picture either as the file itself or behind the name of its graphic
  // class ("\x0ATJPEGImage") and a 32-bit length.
  static std::span<const std::uint8_t> JpegOf(const TProperty& property) {
    std::span<const std::uint8_t> data(property.Value.Bytes);
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return data;
    constexpr std::string_view JpegClass = "TJPEGImage";
    const std::size_t header = 1 + JpegClass.size() + 4;
    if (data.size() < header || data[0] != JpegClass.size() ||
        !std::equal(JpegClass.begin(), JpegClass.end(), data.begin() + 1)) {
      Fail(property, "the picture is not a JPEG image");
    }
    const std::size_t length =
        data[11] | (data[12] << 8) | (data[13] << 16) | (static_cast<std::size_t>(data[14]) << 24);
    if (length > data.size() - header) Fail(property, "the picture data is cut short");
    return data.subspan(header, length);
  }

  // FLTK moves the focus in the order of the window's children.
  void ArrangeTabOrder() {
    std::vector<TControl*> order;
    for (const auto& control : State.Controls) order.push_back(control.get());
    std::ranges::stable_sort(order, {}, [](const TControl* control) {
      return control->TabOrder() < 0 ? 32768 : control->TabOrder();
    });
    for (TControl* control : order) {
      State.Window->remove(*PeerOf(*control).Widget);
      State.Window->add(*PeerOf(*control).Widget);
      if (!State.FirstFocus && control->TabOrder() >= 0 &&
          PeerOf(*control).Widget->visible_focus()) {
        State.FirstFocus = control;
      }
    }
  }
};

TForm::TForm(TComponent* owner) : TComponent(owner), FState(std::make_unique<TState>()) {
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
}

TForm::~TForm() = default;

void TForm::BindControl(const std::string& name, TMemberSetter setter) {
  FState->Members[name] = std::move(setter);
}

void TForm::BindHandler(const std::string& name, TNotifyEvent handler) {
  FState->Handlers[name] = std::move(handler);
}

void TForm::LoadFromResource(std::string_view resourceName) {
  const auto resource = FindProgramResource(resourceName);
  if (!resource) {
    throw EResNotFound("Resource " + std::string(resourceName) + " not found");
  }
  const std::string_view text(reinterpret_cast<const char*>(resource->data()), resource->size());
  TFormReader(*this).Read(ParseFormDescription(text));
}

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
    if (FState->Placement == TPlacement::CentreOnScreen) {
      int x = 0, y = 0, w = 0, h = 0;
      Fl::screen_work_area(x, y, w, h, 0);
      window.position(x + (w - window.w()) / 2, y + (h - window.h()) / 2);
    } else if (FState->Placement == TPlacement::WindowManager) {
      window.free_position();
    }
  }
  window.show();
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
