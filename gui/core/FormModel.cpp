/*
 * Turns the parsed object tree into a form model and refuses properties, values and classes it
 * does not know. ReadFormModel reads the form's own properties, has ReadControl read each child
 * object, and sorts the controls into tab order. The small value readers check kind and range
 * before handing a value on, and every error is an EFormDescriptionError with the line of the
 * property or object at fault. A property given twice is no error: the later one overwrites the
 * earlier.
 */
#include "core/FormModel.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <span>
#include <utility>

#include "dornvex/gui/Controls.h"

namespace {

using TKind = TPropertyValue::TKind;

// Being noreturn, it can stand at the end of a function that must return a value, as in Boolean
// and OneOf.
[[noreturn]] void Fail(const TProperty& property, const std::string& what) {
  throw EFormDescriptionError(property.Line, property.Name + ": " + what);
}

void Expect(const TProperty& property, TKind kind, const char* what) {
  if (property.Value.Kind != kind) Fail(property, std::string("expected ") + what);
}

// The range is checked on the 64-bit value, before the cast to int could lose anything.
int Integer(const TProperty& property, int low = -32768, int high = 32767) {
  Expect(property, TKind::Integer, "a number");
  if (property.Value.Integer < low || property.Value.Integer > high) {
    Fail(property, "out of range " + std::to_string(low) + ".." + std::to_string(high));
  }
  return static_cast<int>(property.Value.Integer);
}

// The reference points into the description tree and lasts only as long as the property does.
const std::string& String(const TProperty& property) {
  Expect(property, TKind::String, "a quoted string");
  return property.Value.Text;
}

const std::string& Identifier(const TProperty& property) {
  Expect(property, TKind::Identifier, "a name");
  return property.Value.Text;
}

bool Boolean(const TProperty& property) {
  const std::string& value = Identifier(property);
  if (value == "True") return true;
  if (value == "False") return false;
  Fail(property, "expected True or False, not " + value);
}

// Gives the result paired with the property's identifier. Names are compared with case, and one
// not in the list is an error, so a caller lists all the values it supports.
template <class TValue>
TValue OneOf(const TProperty& property,
             std::initializer_list<std::pair<std::string_view, TValue>> choices) {
  const std::string& value = Identifier(property);
  for (const auto& [name, result] : choices) {
    if (value == name) return result;
  }
  Fail(property, "unsupported value " + value);
}

// Only presence is checked here; the values are checked when they are read. Without it a missing
// size or position would silently leave the model's default.
void RequireProperties(const TObjectDescription& object,
                       std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (!object.Find(name)) {
      throw EFormDescriptionError(object.Line,
                                  object.Name + " has no " + std::string(name) + " property");
    }
  }
}

TFormColor ColorValue(const TProperty& property) {
  if (property.Value.Kind == TKind::Integer) {
    // The class library's colour numbers are 0x00BBGGRR.
    const int bgr = Integer(property, 0, 0xFFFFFF);
    // Red is the lowest byte: $FF8000 gives red 0, green 128 and blue 255.
    return {TSystemColor::Rgb, static_cast<std::uint8_t>(bgr & 0xFF),
            static_cast<std::uint8_t>((bgr >> 8) & 0xFF),
            static_cast<std::uint8_t>((bgr >> 16) & 0xFF)};
  }
  return OneOf<TFormColor>(property, {{"clBtnFace", {TSystemColor::ButtonFace}},
                                      {"clWindow", {TSystemColor::Window}},
                                      {"clWhite", {TSystemColor::Rgb, 0xFF, 0xFF, 0xFF}},
                                      {"clBlack", {TSystemColor::Rgb, 0, 0, 0}}});
}

TBorderIcons BorderIconsValue(const TProperty& property) {
  Expect(property, TKind::Set, "a [set]");
  // All start off because the set lists the icons that are on: [biMinimize] turns the other three
  // off, and [] turns off all four.
  TBorderIcons icons{false, false, false, false};
  for (const std::string& icon : property.Value.Items) {
    if (icon == "biSystemMenu") {
      icons.SystemMenu = true;
    } else if (icon == "biMinimize") {
      icons.Minimize = true;
    } else if (icon == "biMaximize") {
      icons.Maximize = true;
    } else if (icon == "biHelp") {
      icons.Help = true;
    } else {
      Fail(property, "unknown border icon " + icon);
    }
  }
  return icons;
}

void ReadFormProperty(TFormModel& form, const TProperty& property) {
  const std::string& name = property.Name;
  if (name == "Caption") {
    form.Caption = String(property);
  } else if (name == "ClientWidth") {
    // At least 1, so an empty client area is refused; ClientHeight is held to the same.
    form.ClientWidth = Integer(property, 1, 32767);
  } else if (name == "ClientHeight") {
    form.ClientHeight = Integer(property, 1, 32767);
  } else if (name == "Left") {
    form.Left = Integer(property);
  } else if (name == "Top") {
    form.Top = Integer(property);
  } else if (name == "BorderStyle") {
    // Six styles come down to three: what the model keeps is whether there is a border and whether
    // it can be sized.
    form.BorderStyle = OneOf<TBorderStyle>(property, {{"bsNone", TBorderStyle::Borderless},
                                                      {"bsSingle", TBorderStyle::Fixed},
                                                      {"bsDialog", TBorderStyle::Fixed},
                                                      {"bsToolWindow", TBorderStyle::Fixed},
                                                      {"bsSizeable", TBorderStyle::Sizeable},
                                                      {"bsSizeToolWin", TBorderStyle::Sizeable}});
  } else if (name == "BorderIcons") {
    form.BorderIcons = BorderIconsValue(property);
  } else if (name == "Color") {
    form.Color = ColorValue(property);
  } else if (name == "Font.Name") {
    form.FontName = String(property);
  } else if (name == "Font.Height") {
    form.FontHeight = Integer(property, -1000, 1000);
  } else if (name == "Position") {
    form.Placement =
        OneOf<TFormPlacement>(property, {{"poDesigned", TFormPlacement::Designed},
                                         {"poDesktopCenter", TFormPlacement::CentreOnScreen},
                                         {"poScreenCenter", TFormPlacement::CentreOnScreen},
                                         {"poDefault", TFormPlacement::WindowManager},
                                         {"poDefaultPosOnly", TFormPlacement::WindowManager}});
  } else if (name == "Visible") {
    form.Visible = Boolean(property);
  } else if (name == "Width" || name == "Height" || name == "PixelsPerInch" ||
             name == "TextHeight" || name == "OldCreateOrder" || name == "Font.Charset" ||
             name == "Font.Color" || name == "Font.Style") {
    // Written by the designer; the client size, the display scale and the look decide these.
  } else {
    // A misspelt property name stops the load here and is not quietly ignored.
    Fail(property, "the form has no such property");
  }
}

// False means the property is not one of the four bounds, and ReadControl then tries it with
// ReadClassProperty. A bad value in one of the four throws.
bool ReadBounds(TControlModel& control, const TProperty& property) {
  const std::string& name = property.Name;
  if (name == "Left") {
    control.Left = Integer(property);
  } else if (name == "Top") {
    control.Top = Integer(property);
  } else if (name == "Width") {
    // Sizes may be 0 but not negative; the upper limit stays at 32767.
    control.Width = Integer(property, 0);
  } else if (name == "Height") {
    control.Height = Integer(property, 0);
  } else {
    return false;
  }
  return true;
}

// The designer stores a picture either as the file itself or behind the name of its graphic
// class ("\x0ATJPEGImage") and a 32-bit length.
std::span<const std::uint8_t> JpegOf(const TProperty& property) {
  // The spans returned are views of the property's own bytes; nothing is copied.
  std::span<const std::uint8_t> data(property.Value.Bytes);
  // FF D8 opens a JPEG file. The other form cannot be mistaken for it, since its first byte is 10,
  // the length of the class name.
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return data;
  constexpr std::string_view JpegClass = "TJPEGImage";
  // 1 + 10 + 4 = 15 bytes, so the length sits at indexes 11 to 14. The size test that follows must
  // come before those are read.
  const std::size_t header = 1 + JpegClass.size() + 4;
  if (data.size() < header || data[0] != JpegClass.size() ||
      !std::equal(JpegClass.begin(), JpegClass.end(), data.begin() + 1)) {
    Fail(property, "the picture is not a JPEG image");
  }
  // Lowest byte first: 34 12 00 00 is 0x1234, or 4660. The top byte is widened before its shift,
  // because in an int a value of 0x80 or more would reach the sign bit.
  const std::size_t length =
      data[11] | (data[12] << 8) | (data[13] << 16) | (static_cast<std::size_t>(data[14]) << 24);
  // The subtraction cannot wrap, as the data is known to hold the header. Bytes beyond the stated
  // length are left out.
  if (length > data.size() - header) Fail(property, "the picture data is cut short");
  return data.subspan(header, length);
}

// False means that the control's class has no such property, which ReadControl reports. The order
// of the tests matters: images return first, so they have no TabOrder or TabStop, and what is left
// after the button is read as a combo box.
bool ReadClassProperty(TControlModel& control, const TProperty& property) {
  const std::string& name = property.Name;
  if (control.Class == TControlClass::Image) {
    if (name != "Picture.Data") return false;
    Expect(property, TKind::Binary, "{binary data}");
    try {
      control.Picture = DecodeJpeg(JpegOf(property));
    } catch (const EJpegError& error) {
      // Thrown anew so that a decoding error also names the property and its line.
      Fail(property, error.what());
    }
    return true;
  }
  if (name == "TabOrder") {
    control.TabOrder = Integer(property, 0, 32767);
    return true;
  }
  if (name == "TabStop") {
    control.TabStop = Boolean(property);
    return true;
  }
  if (control.Class == TControlClass::Button) {
    if (name == "Caption") {
      control.Caption = String(property);
    } else if (name == "OnClick") {
      // Whether the form has such a handler is not known here. TFormBindings::Check finds out
      // later and needs the line for its error.
      control.OnClick = {Identifier(property), property.Line};
    } else {
      return false;
    }
    return true;
  }
  // TComboBox
  if (name == "Style") {
    // The result is dropped; the call is there to refuse any other style.
    OneOf<bool>(property, {{"csDropDownList", true}});
  } else if (name == "ItemHeight") {
    control.ItemHeight = Integer(property, 1, 255);
  } else if (name == "DropDownCount") {
    control.DropDownCount = Integer(property, 1, 255);
  } else if (name == "Items.Strings") {
    Expect(property, TKind::StringList, "( 'string' list )");
    control.Items = property.Value.Items;
  } else if (name == "ItemIndex") {
    // The lower limit is -1, not 0, because -1 stands for no choice.
    control.ItemIndex = Integer(property, -1);
  } else {
    return false;
  }
  return true;
}

// Read in both directions: ReadControl goes from name to class, ClassNameOf from class to name. A
// class added here also needs its own branch in ReadClassProperty, or it is read as a combo box.
constexpr std::pair<std::string_view, TControlClass> ControlClasses[] = {
    {TImage::ClassName, TControlClass::Image},
    {TButton::ClassName, TControlClass::Button},
    {TComboBox::ClassName, TControlClass::ComboBox}};

TControlModel ReadControl(const TObjectDescription& object,
                          std::set<std::string, std::less<>>& names) {
  if (!object.Children.empty()) {
    throw EFormDescriptionError(object.Children.front().Line,
                                object.Name + " cannot hold other objects");
  }
  const auto known = std::ranges::find(ControlClasses, object.ClassName,
                                       &std::pair<std::string_view, TControlClass>::first);
  if (known == std::end(ControlClasses)) {
    throw EFormDescriptionError(object.Line,
                                "unknown class " + object.ClassName + " of " + object.Name);
  }
  // insert reports false for a name already there. Members are bound by name, so two controls of
  // one name would compete for the same member.
  if (!names.insert(object.Name).second) {
    throw EFormDescriptionError(object.Line, "a second object named " + object.Name);
  }
  TControlModel control;
  control.Class = known->second;
  control.Name = object.Name;
  control.Line = object.Line;
  RequireProperties(object, {"Left", "Top", "Width", "Height"});
  for (const TProperty& property : object.Properties) {
    // The bounds are tried first, and the class's own properties only if that declines.
    if (!ReadBounds(control, property) && !ReadClassProperty(control, property)) {
      Fail(property, object.ClassName + " has no such property");
    }
  }
  return control;
}

}  // namespace

std::string_view ClassNameOf(TControlClass controlClass) {
  for (const auto& [name, known] : ControlClasses) {
    if (known == controlClass) return name;
  }
  return {};
}

TFormModel ReadFormModel(const TObjectDescription& description) {
  TFormModel form;
  form.Name = description.Name;
  form.Line = description.Line;
  RequireProperties(description, {"ClientWidth", "ClientHeight"});
  for (const TProperty& property : description.Properties) ReadFormProperty(form, property);

  // Shared by all the ReadControl calls, so that a repeated name is noticed across the whole form.
  std::set<std::string, std::less<>> names;
  for (const TObjectDescription& object : description.Children) {
    form.Controls.push_back(ReadControl(object, names));
  }
  // The focus moves in tab order; the controls outside the cycle keep their order at the end.
  std::ranges::stable_sort(form.Controls, {}, [](const TControlModel& control) {
    // 32768 is one more than the largest TabOrder accepted, so a negative order sorts behind all
    // the others: 2, -1, 0 becomes 0, 2, -1. Being stable, the sort leaves equal orders as the
    // description has them.
    return control.TabOrder < 0 ? 32768 : control.TabOrder;
  });
  return form;
}
