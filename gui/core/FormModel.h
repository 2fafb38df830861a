#pragma once
// A form as its description declares it: every property read and checked, the class library's
// defaults filled in, the controls in tab order, but no window made yet. Reading it needs no
// display; each GUI backend realises the model into its own native widgets and never looks at
// the description itself.
//
// Sizes and positions are in design pixels (96 dpi); the backend scales them for the display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FormDescription.h"
#include "media/Jpeg.h"

// Colours the desktop's scheme decides (clBtnFace, clWindow); a backend takes them from the
// system or from the look it draws in. Rgb: no system colour, the RGB value beside it.
enum class TSystemColor { Rgb, ButtonFace, Window };

struct TFormColor {
  TSystemColor System = TSystemColor::ButtonFace;
  std::uint8_t Red = 0, Green = 0, Blue = 0;  // when System is Rgb
  bool operator==(const TFormColor&) const = default;
};

// Where the window opens: at Left/Top, centred on the screen, or wherever the window manager
// puts it.
enum class TFormPlacement { Designed, CentreOnScreen, WindowManager };

// Fixed: a caption and a frame the user cannot resize by (bsSingle, bsDialog, bsToolWindow).
enum class TBorderStyle { Fixed, Sizeable, Borderless };

struct TBorderIcons {
  bool SystemMenu = true, Minimize = true, Maximize = true, Help = false;
  bool operator==(const TBorderIcons&) const = default;
};

enum class TControlClass { Image, Button, ComboBox };

// The class name a description gives a control of that class ("TButton").
std::string_view ClassNameOf(TControlClass controlClass);

// An event property: the name of the form's handler, and the line that names it.
struct THandlerName {
  std::string Name;  // "" when the event has no handler
  int Line = 0;
};

struct TControlModel {
  TControlClass Class = TControlClass::Button;
  std::string Name;  // "Button1"
  int Line = 0;      // of its 'object' line, for the errors of binding it
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int TabOrder = -1;  // -1: not in the focus cycle
  bool TabStop = true;

  // TButton
  std::string Caption;  // with its '&' mnemonic marker
  THandlerName OnClick;

  // TComboBox, always of the list-only style (csDropDownList)
  std::optional<int> ItemHeight;  // not given: what the backend's font needs
  int DropDownCount = 8;
  std::vector<std::string> Items;
  int ItemIndex = -1;

  // TImage: the picture decoded, at its natural size
  std::optional<TRgbImage> Picture;
};

struct TFormModel {
  std::string Name;  // "Form1"
  int Line = 0;      // of its 'object' line
  std::string Caption;
  int ClientWidth = 0, ClientHeight = 0;
  int Left = 0, Top = 0;
  TFormPlacement Placement = TFormPlacement::Designed;
  TFormColor Color;
  // As the class library writes them: "" and 0 when not given; a negative height is that of
  // the characters, a positive one that of the whole line.
  std::string FontName;
  int FontHeight = 0;
  TBorderStyle BorderStyle = TBorderStyle::Fixed;
  TBorderIcons BorderIcons;
  bool Visible = false;  // shown as soon as it is created
  // In tab order; those outside the focus cycle last, in the order they are described.
  std::vector<TControlModel> Controls;
};

// Reads a parsed description into a model. An unknown class or property, a property of the
// wrong kind or out of range, missing bounds, a second object of one name or a picture that is
// no readable JPEG is an EFormDescriptionError naming the line.
TFormModel ReadFormModel(const TObjectDescription& description);
