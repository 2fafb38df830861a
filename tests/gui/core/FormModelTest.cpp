// Reading a form description into the form model and binding a form class to it: all of it
// without a display.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SourceFile.h"
#include "core/FormBinding.h"
#include "core/FormModel.h"
#include "media/Jpeg.h"

namespace {

// Runs both stages, text to tree and tree to model. The tests of mistakes rely on either stage's
// EFormDescriptionError passing through unchanged.
TFormModel Read(const std::string& text) {
  return ReadFormModel(ParseFormDescription(text));
}

// A form with the given lines among its properties and no controls.
TFormModel ReadForm(const std::string& properties) {
  return Read("object Form1: TForm1\n  ClientWidth = 120\n  ClientHeight = 40\n" + properties +
              "\nend\n");
}

// Writes two digits for each byte, high half first, so 10 becomes 0A. The leading zero matters:
// without it the digits of the following bytes would shift and the binary value would be read
// wrongly.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += Digits[byte >> 4];
    text += Digits[byte & 0xF];
  }
  return text;
}

// Every property here differs from its default where the model has one to compare, so a value that
// was skipped in reading would show. Font.Charset and PixelsPerInch have no check of their own;
// they are in the text because the reader must accept them. The line numbers expected below count
// from the object Form1 line as 1.
TEST(FormModel, ReadsTheFormAndItsControls) {
  const TFormModel form = Read(
      "object Form1: TForm1\n"
      "  Left = -20\n"
      "  Top = 30\n"
      "  BorderIcons = [biSystemMenu, biHelp]\n"
      "  BorderStyle = bsSizeable\n"
      "  Caption = 'KVZ:RD v1.0'\n"
      "  ClientHeight = 118\n"
      "  ClientWidth = 213\n"
      "  Color = $0080FF\n"
      "  Font.Charset = DEFAULT_CHARSET\n"
      "  Font.Height = -11\n"
      "  Font.Name = 'MS Sans Serif'\n"
      "  Position = poDefault\n"
      "  Visible = True\n"
      "  PixelsPerInch = 96\n"
      "  object Button1: TButton\n"
      "    Left = 132\n"
      "    Top = 88\n"
      "    Width = 75\n"
      "    Height = 25\n"
      "    Caption = '&Patch'\n"
      "    TabOrder = 0\n"
      "    TabStop = False\n"
      "    OnClick = Button1Click\n"
      "  end\n"
      "  object ComboBox1: TComboBox\n"
      "    Left = 8\n"
      "    Top = 91\n"
      "    Width = 117\n"
      "    Height = 21\n"
      "    Style = csDropDownList\n"
      "    ItemHeight = 13\n"
      "    DropDownCount = 4\n"
      "    ItemIndex = 1\n"
      "    Items.Strings = (\n"
      "      '960x600'\n"
      "      '1024x768')\n"
      "    TabOrder = 1\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(form.Name, "Form1");
  EXPECT_EQ(form.Line, 1);
  EXPECT_EQ(form.Caption, "KVZ:RD v1.0");
  EXPECT_EQ(form.ClientWidth, 213);
  EXPECT_EQ(form.ClientHeight, 118);
  EXPECT_EQ(form.Left, -20);
  EXPECT_EQ(form.Top, 30);
  EXPECT_EQ(form.Placement, TFormPlacement::WindowManager);
  // The lowest byte is red: $0080FF splits into blue 00, green 80 and red FF, the reverse of the
  // order in TFormColor.
  EXPECT_EQ(form.Color, (TFormColor{TSystemColor::Rgb, 0xFF, 0x80, 0x00}));  // $00BBGGRR
  EXPECT_EQ(form.FontName, "MS Sans Serif");
  EXPECT_EQ(form.FontHeight, -11);
  EXPECT_EQ(form.BorderStyle, TBorderStyle::Sizeable);
  // The set names only two icons, so the other two flags must be cleared, although they are on
  // when the whole property is absent.
  EXPECT_EQ(form.BorderIcons, (TBorderIcons{true, false, false, true}));
  EXPECT_TRUE(form.Visible);
  ASSERT_EQ(form.Controls.size(), 2u);

  const TControlModel& button = form.Controls[0];
  EXPECT_EQ(button.Class, TControlClass::Button);
  EXPECT_EQ(button.Name, "Button1");
  EXPECT_EQ(button.Line, 16);
  EXPECT_EQ((std::vector{button.Left, button.Top, button.Width, button.Height}),
            (std::vector{132, 88, 75, 25}));
  EXPECT_EQ(button.Caption, "&Patch");
  EXPECT_EQ(button.TabOrder, 0);
  EXPECT_FALSE(button.TabStop);
  EXPECT_EQ(button.OnClick.Name, "Button1Click");
  // The handler keeps its own line besides its name, so that binding can point at the OnClick line
  // rather than at the button's first line when the form has no such handler.
  EXPECT_EQ(button.OnClick.Line, 24);

  const TControlModel& list = form.Controls[1];
  EXPECT_EQ(list.Class, TControlClass::ComboBox);
  EXPECT_EQ(list.ItemHeight, 13);
  EXPECT_EQ(list.DropDownCount, 4);
  EXPECT_EQ(list.Items, (std::vector<std::string>{"960x600", "1024x768"}));
  // ItemIndex stands before Items.Strings in the text, so reading it must not depend on the items
  // being known already.
  EXPECT_EQ(list.ItemIndex, 1);
  EXPECT_EQ(list.TabOrder, 1);
  EXPECT_TRUE(list.TabStop);
}

// Gives only what the reader demands, the client size of the form and the four bounds of each
// control, and checks what the model holds for the rest. Code that uses the model can count on
// these values, so changing one changes every form that leaves the property out.
TEST(FormModel, FillsInTheDefaults) {
  const TFormModel form = Read(
      "object Form1: TForm1\n"
      "  ClientWidth = 120\n"
      "  ClientHeight = 40\n"
      "  object List: TComboBox\n"
      "    Left = 0\n    Top = 0\n    Width = 10\n    Height = 10\n"
      "  end\n"
      "  object Image1: TImage\n"
      "    Left = 0\n    Top = 0\n    Width = 10\n    Height = 10\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(form.Placement, TFormPlacement::Designed);
  EXPECT_EQ(form.Color.System, TSystemColor::ButtonFace);
  EXPECT_EQ(form.BorderStyle, TBorderStyle::Fixed);
  EXPECT_EQ(form.BorderIcons, (TBorderIcons{true, true, true, false}));
  EXPECT_FALSE(form.Visible);
  EXPECT_EQ(form.FontHeight, 0);
  ASSERT_EQ(form.Controls.size(), 2u);
  const TControlModel& list = form.Controls[0];
  // -1 marks a control without a tab order. A description cannot produce it, since TabOrder
  // accepts only 0 to 32767.
  EXPECT_EQ(list.TabOrder, -1);
  // ItemHeight tests false when it is left out. A described height starts at 1, so it cannot be
  // mistaken for an absent one.
  EXPECT_FALSE(list.ItemHeight);
  EXPECT_EQ(list.DropDownCount, 8);
  EXPECT_EQ(list.ItemIndex, -1);
  EXPECT_FALSE(form.Controls[1].Picture);
}

// Several names share one result, because the model keeps fewer distinctions than the description:
// poDesktopCenter and poScreenCenter both centre on the screen. The last colour, $FF0000, is blue
// and not red, which catches a reader that takes the bytes in the wrong order.
TEST(FormModel, MapsEachNamedValue) {
  const std::pair<const char*, TFormPlacement> placements[] = {
      {"poDesigned", TFormPlacement::Designed},
      {"poDesktopCenter", TFormPlacement::CentreOnScreen},
      {"poScreenCenter", TFormPlacement::CentreOnScreen},
      {"poDefault", TFormPlacement::WindowManager},
      {"poDefaultPosOnly", TFormPlacement::WindowManager}};
  for (const auto& [value, expected] : placements) {
    EXPECT_EQ(ReadForm(std::string("  Position = ") + value).Placement, expected) << value;
  }
  const std::pair<const char*, TBorderStyle> styles[] = {
      {"bsNone", TBorderStyle::Borderless},   {"bsSingle", TBorderStyle::Fixed},
      {"bsDialog", TBorderStyle::Fixed},      {"bsToolWindow", TBorderStyle::Fixed},
      {"bsSizeable", TBorderStyle::Sizeable}, {"bsSizeToolWin", TBorderStyle::Sizeable}};
  for (const auto& [value, expected] : styles) {
    EXPECT_EQ(ReadForm(std::string("  BorderStyle = ") + value).BorderStyle, expected) << value;
  }
  const std::pair<const char*, TFormColor> colors[] = {
      {"clBtnFace", {TSystemColor::ButtonFace}},
      {"clWindow", {TSystemColor::Window}},
      {"clWhite", {TSystemColor::Rgb, 0xFF, 0xFF, 0xFF}},
      {"clBlack", {TSystemColor::Rgb, 0, 0, 0}},
      {"$FF0000", {TSystemColor::Rgb, 0, 0, 0xFF}}};
  for (const auto& [value, expected] : colors) {
    EXPECT_EQ(ReadForm(std::string("  Color = ") + value).Color, expected) << value;
  }
}

// The model lists controls by tab order, not as the text does. Here Sizes has 0, Help and Close
// share 1 and Patch has 2, and the two images, which have none, come last. Help stays before Close
// only if the sort is stable.
TEST(FormModel, PutsTheControlsInTabOrder) {
  std::string text = "object Form1: TForm1\n  ClientWidth = 120\n  ClientHeight = 40\n";
  const std::pair<const char*, const char*> listed[] = {{"Banner: TImage", ""},
                                                        {"Patch: TButton", "TabOrder = 2"},
                                                        {"Sizes: TComboBox", "TabOrder = 0"},
                                                        {"Logo: TImage", ""},
                                                        {"Help: TButton", "TabOrder = 1"},
                                                        {"Close: TButton", "TabOrder = 1"}};
  // An image must not be given a TabOrder line, as the reader refuses that property for TImage;
  // the empty text just leaves a blank line in its place.
  for (const auto& [header, tabOrder] : listed) {
    text += std::string("  object ") + header + "\n    Left = 0\n    Top = 0\n    Width = 1\n" +
            "    Height = 1\n    " + tabOrder + "\n  end\n";
  }
  text += "end\n";
  std::vector<std::string> order;
  for (const TControlModel& control : Read(text).Controls) order.push_back(control.Name);
  // Equal tab orders and the controls outside the cycle keep the order they are listed in.
  EXPECT_EQ(order, (std::vector<std::string>{"Sizes", "Help", "Close", "Patch", "Banner", "Logo"}));
}

// Picture.Data may be the bare JPEG bytes, or the same bytes behind a header: a length byte of 10,
// the ten characters of TJPEGImage, and a four-byte picture length. Both forms must decode to the
// same pixels as the banner file decoded directly.
TEST(FormModel, DecodesThePictureWithOrWithoutItsClassName) {
  const std::vector<std::uint8_t> banner = ReadSourceFile("app/assets/banner.jpg");
  const TRgbImage expected = DecodeJpeg(banner);
  std::vector<std::uint8_t> named = {10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'};
  const std::size_t length = banner.size();
  // The length goes in lowest byte first: 1000, which is 3E8 in hexadecimal, becomes E8 03 00 00.
  for (int shift = 0; shift < 32; shift += 8) named.push_back((length >> shift) & 0xFF);
  named.insert(named.end(), banner.begin(), banner.end());
  named.push_back(0);  // the length, not the end of the data, ends the picture

  for (const auto& data : {banner, named}) {
    const TFormModel form = ReadForm(
        "  object Image1: TImage\n    Left = 0\n    Top = 0\n    Width = 1\n    Height = 1\n"
        "    Picture.Data = {" +
        Hex(data) + "}\n  end");
    // Stops the test when there is no picture, since the next line dereferences it.
    ASSERT_TRUE(form.Controls.at(0).Picture);
    const TRgbImage& picture = *form.Controls[0].Picture;
    EXPECT_EQ(picture.Width, expected.Width);
    EXPECT_EQ(picture.Height, expected.Height);
    EXPECT_EQ(picture.Pixels, expected.Pixels);
  }
}

// Ties the application's real form to the banner file: if the picture inside the form or the file
// is replaced without the other, the pixels differ and this fails. Image1 is expected at index 2
// because controls without a tab order come after the others.
TEST(FormModel, ReadsTheMainFormWithItsBanner) {
  const TFormModel form = Read(ReadSourceText("app/Unit1.dfm"));
  std::vector<std::string> order;
  for (const TControlModel& control : form.Controls) order.push_back(control.Name);
  EXPECT_EQ(order, (std::vector<std::string>{"Button1", "ComboBox1", "Image1"}));
  const TRgbImage banner = DecodeJpeg(ReadSourceFile("app/assets/banner.jpg"));
  ASSERT_TRUE(form.Controls[2].Picture);
  EXPECT_EQ(form.Controls[2].Picture->Pixels, banner.Pixels);
}

// IsKindOf answers whether a member of the given type may hold an object of the named class.
// TControl must take each class a description can name, while a sibling such as TComboBox does not
// fit a TButton member. A name that is not one of the known classes, like TBitBtn, is refused even
// for TControl.
TEST(FormBinding, MembersHoldTheirClassAndItsDescendants) {
  for (const TControlClass described :
       {TControlClass::Image, TControlClass::Button, TControlClass::ComboBox}) {
    EXPECT_TRUE(IsKindOf<TControl>(ClassNameOf(described))) << ClassNameOf(described);
  }
  EXPECT_TRUE(IsKindOf<TButton>("TButton"));
  EXPECT_FALSE(IsKindOf<TButton>("TComboBox"));
  EXPECT_FALSE(IsKindOf<TImage>("TButton"));
  EXPECT_FALSE(IsKindOf<TControl>("TBitBtn"));
}

// Every mistake a description can hold, each made in one copy of a form that reads and binds.
// A form class with the members Image1, Button1 and ComboBox1 and the handler Button1Click
// loads it.
constexpr const char* GoodForm =
    "object ProbeForm: TProbeForm\n"  // 1
    "  ClientHeight = 40\n"
    "  ClientWidth = 120\n"
    "  object Image1: TImage\n"  // 4
    "    Left = 0\n"
    "    Top = 0\n"
    "    Width = 10\n"
    "    Height = 10\n"
    "  end\n"                      // 9
    "  object Button1: TButton\n"  // 10
    "    Left = 20\n"
    "    Top = 8\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    OnClick = Button1Click\n"  // 15
    "  end\n"
    "  object ComboBox1: TComboBox\n"  // 17
    "    Left = 0\n"
    "    Top = 12\n"
    "    Width = 10\n"
    "    Height = 21\n"
    "  end\n"  // 22
    "end\n";

// Stands in for a form class: registers the three members with the test for the classes they
// accept, and one handler, then checks a description against them. The assigning function and the
// handler do nothing, because only the error that Check throws, or its absence, is of interest.
// Read finishes before Check starts, so a mistake in the form or its controls is reported ahead of
// one in the binding.
void LoadProbe(const std::string& text) {
  const auto member = [](bool (*holds)(std::string_view)) {
    return TMemberBinding{holds, [](TControl&) {}};
  };
  TFormBindings bindings;
  bindings.Member("Image1", member(IsKindOf<TImage>));
  bindings.Member("Button1", member(IsKindOf<TButton>));
  bindings.Member("ComboBox1", member(IsKindOf<TComboBox>));
  bindings.Handler("Button1Click", [](TObject*) {});
  bindings.Check(Read(text));
}

TEST(FormModel, NamesTheLineOfEveryMistake) {
  // If the unchanged form did not load, the errors below could not be put down to the mistake each
  // case makes, so the test stops here.
  ASSERT_NO_THROW(LoadProbe(GoodForm));
  const struct {
    const char* Find;  // in GoodForm, replaced by:
    const char* Replace;
    const char* Error;
  } cases[] = {
      // the form
      {"  ClientWidth = 120\n", "", "line 1: ProbeForm has no ClientWidth property"},
      {"ClientWidth = 120", "ClientWidth = 'wide'", "line 3: ClientWidth: expected a number"},
      {"ClientWidth = 120", "ClientWidth = 0", "line 3: ClientWidth: out of range 1..32767"},
      {"ClientWidth", "Caption = Probe\n  ClientWidth",
       "line 3: Caption: expected a quoted string"},
      {"ClientWidth", "Visible = Yes\n  ClientWidth",
       "line 3: Visible: expected True or False, not Yes"},
      {"ClientWidth", "Visible = 1\n  ClientWidth", "line 3: Visible: expected a name"},
      {"ClientWidth", "Position = poMainFormCenter\n  ClientWidth",
       "line 3: Position: unsupported value poMainFormCenter"},
      {"ClientWidth", "BorderIcons = [biSystemMenu, biClose]\n  ClientWidth",
       "line 3: BorderIcons: unknown border icon biClose"},
      {"ClientWidth", "BorderIcons = biSystemMenu\n  ClientWidth",
       "line 3: BorderIcons: expected a [set]"},
      {"ClientWidth", "Color = $1000000\n  ClientWidth", "line 3: Color: out of range 0..16777215"},
      {"ClientWidth", "Color = clRed\n  ClientWidth", "line 3: Color: unsupported value clRed"},
      {"ClientWidth", "Hint = 'x'\n  ClientWidth", "line 3: Hint: the form has no such property"},
      // its controls
      {"Button1: TButton", "Button1: TBitBtn", "line 10: unknown class TBitBtn of Button1"},
      {"Image1: TImage", "Button1: TImage", "line 10: a second object named Button1"},
      {"    Width = 75\n", "", "line 10: Button1 has no Width property"},
      {"Height = 10\n", "Height = 10\n    object Inner: TImage\n    end\n",
       "line 9: Image1 cannot hold other objects"},
      {"Height = 10\n", "Height = 10\n    TabOrder = 1\n",
       "line 9: TabOrder: TImage has no such property"},
      {"Width = 75", "Width = -1", "line 13: Width: out of range 0..32767"},
      {"OnClick", "Captoin = '&Go'\n    OnClick", "line 15: Captoin: TButton has no such property"},
      {"OnClick", "TabOrder = -1\n    OnClick", "line 15: TabOrder: out of range 0..32767"},
      {"OnClick", "TabStop = 'no'\n    OnClick", "line 15: TabStop: expected a name"},
      {"OnClick = Button1Click", "OnClick = 'Button1Click'", "line 15: OnClick: expected a name"},
      {"Height = 21", "Height = 21\n    Style = csDropDown",
       "line 22: Style: unsupported value csDropDown"},
      {"Height = 21", "Height = 21\n    ItemHeight = 0",
       "line 22: ItemHeight: out of range 1..255"},
      {"Height = 21", "Height = 21\n    ItemIndex = -2",
       "line 22: ItemIndex: out of range -1..32767"},
      {"Height = 21", "Height = 21\n    Items.Strings = 'a'",
       "line 22: Items.Strings: expected ( 'string' list )"},
      // its picture
      {"Height = 10\n", "Height = 10\n    Picture.Data = 'x'\n",
       "line 9: Picture.Data: expected {binary data}"},
      {"Height = 10\n", "Height = 10\n    Picture.Data = {00D8}\n",
       "line 9: Picture.Data: the picture is not a JPEG image"},
      {"Height = 10\n", "Height = 10\n    Picture.Data = {0A544A504547496D616765 03000000 FFD8}\n",
       "line 9: Picture.Data: the picture data is cut short"},
      {"Height = 10\n",
       "Height = 10\n    Picture.Data = {FFD8FFE000104A464946000101000001000100}\n",
       "line 9: Picture.Data: cannot decode JPEG picture: Premature end of JPEG file"},
      // the form class bound to it
      {"Button1: TButton", "Button2: TButton", "line 10: the form declares no member Button2"},
      {"Image1: TImage", "Image1: TButton", "line 4: the form's member Image1 is not a TButton"},
      {"OnClick = Button1Click", "OnClick = Button2Click",
       "line 15: OnClick: the form has no handler Button2Click"},
      {"ComboBox1: TComboBox", "ComboBox: TComboBox",
       "line 17: the form declares no member ComboBox"},
      {"  object Image1: TImage\n    Left = 0\n    Top = 0\n    Width = 10\n    Height = 10\n  "
       "end\n",
       "", "line 1: the form declares Image1, which its description does not have"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that every text holds exactly one mistake.
    std::string text = GoodForm;
    const std::size_t at = text.find(c.Find);
    // A Find that no longer occurs in GoodForm ends the test and names itself. Without this check,
    // replace would throw std::out_of_range at npos and the case at fault would not be shown.
    ASSERT_NE(at, std::string::npos) << c.Find;
    text.replace(at, std::string_view(c.Find).size(), c.Replace);
    try {
      LoadProbe(text);
      // Records the failure without leaving the loop, so one run lists all the mistakes that were
      // let through.
      ADD_FAILURE() << "loaded:\n" << text;
    } catch (const EFormDescriptionError& error) {
      // Compares the whole message, so a change of wording in the reader or the binding has to be
      // made in the table too.
      EXPECT_EQ(error.what(), std::string(c.Error)) << text;
      // Line() must agree with the number in the message, as a caller may use either.
      EXPECT_EQ(std::string(c.Error).rfind("line " + std::to_string(error.Line()) + ": ", 0), 0u)
          << error.what();
    }
  }
}

}  // namespace
