/*
 * Checks the parser that turns the text of a form description into a tree of objects with their
 * properties and children. Well-formed texts are parsed and looked into through small helpers,
 * which find a property by name and compare its kind before handing out its value. Texts with
 * mistakes must end in an EFormDescriptionError that carries the line of the mistake.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FormDescription.h"

namespace {

using TKind = TPropertyValue::TKind;

// Returns a reference into object, which must therefore outlive the result. A missing property
// throws, so the test ends there with the name in the message instead of following a null pointer.
const TPropertyValue& ValueOf(const TObjectDescription& object, std::string_view name) {
  const TProperty* property = object.Find(name);
  if (property == nullptr) throw std::runtime_error("no property " + std::string(name));
  return property->Value;
}

// A wrong kind is recorded as a failure but does not stop the test, so the caller's comparison of
// the value is reported as well.
std::int64_t IntegerOf(const TObjectDescription& object, std::string_view name) {
  const TPropertyValue& value = ValueOf(object, name);
  EXPECT_EQ(value.Kind, TKind::Integer) << name;
  return value.Integer;
}

std::string TextOf(const TObjectDescription& object, std::string_view name, TKind kind) {
  const TPropertyValue& value = ValueOf(object, name);
  EXPECT_EQ(value.Kind, kind) << name;
  return value.Text;
}

TEST(FormDescription, ReadsEveryKindOfValue) {
  const TObjectDescription form = ParseFormDescription(
      "object Form1: TForm1\r\n"
      "  Left = 0\r\n"
      "  Font.Height = -11\r\n"
      "  Color = $00FF80\r\n"
      "  Caption = 'It''s ' + \r\n"
      "    'done'#13#10'x'#$263A\r\n"
      "  Hint = #55357#56832\r\n"
      "  Empty = ''\r\n"
      "  BorderIcons = [biSystemMenu, biMinimize]\r\n"
      "  Font.Style = []\r\n"
      "  Visible = True\r\n"
      "  OnClick = Form1.Button1Click\r\n"
      "  Data = {\r\n"
      "    00FFa0\r\n"
      "    7B}\r\n"
      "  NoData = {}\r\n"
      "  Items.Strings = (\r\n"
      "    '960x600'\r\n"
      "    'a' + 'b'\r\n"
      "    #65)\r\n"
      "end\r\n");
  EXPECT_EQ(form.Name, "Form1");
  EXPECT_EQ(form.ClassName, "TForm1");
  EXPECT_EQ(form.Line, 1);
  EXPECT_EQ(IntegerOf(form, "Left"), 0);
  EXPECT_EQ(IntegerOf(form, "Font.Height"), -11);
  EXPECT_EQ(IntegerOf(form, "Color"), 0x00FF80);
  // The doubled quote gives one quote, the + joins the strings across the line break, and #
  // introduces a character code, decimal or with $ hexadecimal. U+263A comes out as the UTF-8
  // bytes E2 98 BA.
  EXPECT_EQ(TextOf(form, "Caption", TKind::String), "It's done\r\nx\xE2\x98\xBA");
  // 55357 and 56832 are D83D and DE00, a UTF-16 surrogate pair. They have to be joined into
  // U+1F600 before being written as UTF-8, which gives these four bytes.
  EXPECT_EQ(TextOf(form, "Hint", TKind::String), "\xF0\x9F\x98\x80");
  EXPECT_EQ(TextOf(form, "Empty", TKind::String), "");
  EXPECT_EQ(ValueOf(form, "BorderIcons").Kind, TKind::Set);
  EXPECT_EQ(ValueOf(form, "BorderIcons").Items,
            (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
  EXPECT_EQ(ValueOf(form, "Font.Style").Kind, TKind::Set);
  EXPECT_TRUE(ValueOf(form, "Font.Style").Items.empty());
  EXPECT_EQ(TextOf(form, "Visible", TKind::Identifier), "True");
  EXPECT_EQ(TextOf(form, "OnClick", TKind::Identifier), "Form1.Button1Click");
  EXPECT_EQ(ValueOf(form, "Data").Kind, TKind::Binary);
  EXPECT_EQ(ValueOf(form, "Data").Bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0xA0, 0x7B}));
  EXPECT_TRUE(ValueOf(form, "NoData").Bytes.empty());
  EXPECT_EQ(ValueOf(form, "Items.Strings").Kind, TKind::StringList);
  EXPECT_EQ(ValueOf(form, "Items.Strings").Items, (std::vector<std::string>{"960x600", "ab", "A"}));
  EXPECT_EQ(form.Find("Items.Strings")->Line, 17);
  EXPECT_EQ(form.Find("Height"), nullptr);
  EXPECT_EQ(form.Find("font.height"), nullptr);  // names are compared exactly
}

// A property that follows a nested object still belongs to the outer one: Tag = 2 comes after
// Inner's end and must not overwrite Inner's Tag = 1. Second shows that an object may open and
// close on one line.
TEST(FormDescription, KeepsNestingAndOrder) {
  const TObjectDescription form = ParseFormDescription(
      "object Outer: TPanel\n"
      "  object Inner: TPanel\n"
      "    Tag = 1\n"
      "    object Leaf: TLabel\n"
      "    end\n"
      "  end\n"
      "  Tag = 2\n"
      "  object Second: TLabel end\n"
      "end");
  ASSERT_EQ(form.Children.size(), 2u);
  EXPECT_EQ(IntegerOf(form, "Tag"), 2);
  const TObjectDescription& inner = form.Children[0];
  EXPECT_EQ(inner.Name, "Inner");
  EXPECT_EQ(inner.Line, 2);
  EXPECT_EQ(IntegerOf(inner, "Tag"), 1);
  ASSERT_EQ(inner.Children.size(), 1u);
  EXPECT_EQ(inner.Children[0].ClassName, "TLabel");
  EXPECT_EQ(form.Children[1].Name, "Second");
}

TEST(FormDescription, NamesTheLineOfEveryMistake) {
  const struct {
    const char* Text;
    int Line;
  } cases[] = {
      {"", 1},
      {"\n\n  ", 3},
      {"objekt Form1: TForm1\nend", 1},
      {"object Form1 TForm1\nend", 1},
      {"object Form1:\n\nend", 1},
      {"object Form1: TForm1\n  Left = 1\n  Top 2\nend", 3},
      {"object Form1: TForm1\n  Left =\nend", 2},
      {"object Form1: TForm1\n  Left = 12x\nend", 2},
      {"object Form1: TForm1\n  Left = 1.5\nend", 2},
      {"object Form1: TForm1\n  Left = -\nend", 2},
      {"object Form1: TForm1\n  Left = 99999999999999999999\nend", 2},
      {"object Form1: TForm1\n  Caption = 'open\nend", 2},
      {"object Form1: TForm1\n  Caption = 'a' +\n\n  Left = 1\nend", 4},
      {"object Form1: TForm1\n  Caption = #\nend", 2},
      {"object Form1: TForm1\n  Caption = #1114112\nend", 2},
      {"object Form1: TForm1\n  Caption = #56832\nend", 2},
      {"object Form1: TForm1\n  S = [a, , b]\nend", 2},
      {"object Form1: TForm1\n  S = [a b]\nend", 2},
      {"object Form1: TForm1\n  D = {\n    0F0\n  }\nend", 4},
      {"object Form1: TForm1\n  D = {\n    0G\n  }\nend", 3},
      {"object Form1: TForm1\n  D = {\n    00\n", 4},
      {"object Form1: TForm1\n  L = (\n    'a'\n    1)\nend", 4},
      {"object Form1: TForm1\n  L = ('a'\n", 3},
      {"object Form1: TForm1\n  Items = <>\nend", 2},
      {"object Form1: TForm1\n  Font. = 1\nend", 2},
      {"object Form1: TForm1\n  object B: TButton\n  end\n", 4},
      {"object Form1: TForm1\nend\nobject Form2: TForm2\nend", 3},
      {"object Form1: TForm1\n  Left = @\nend", 2},
  };
  for (const auto& c : cases) {
    try {
      ParseFormDescription(c.Text);
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const EFormDescriptionError& error) {
      EXPECT_EQ(error.Line(), c.Line) << error.what() << "\nin: " << c.Text;
      EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(c.Line) + ": ", 0), 0u)
          << error.what();
    }
  }
}

// A parser that recursed without a limit would overflow the stack on the first text and take the
// whole test program down, so what matters is that an ordinary exception arrives. The second text
// fixes the other side: 20 properly closed levels must stay within whatever limit the parser has.
TEST(FormDescription, RefusesDeepNestingWithoutExhaustingTheStack) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "object A: TPanel\n";
  EXPECT_THROW(ParseFormDescription(text), EFormDescriptionError);

  std::string fine;
  for (int i = 0; i < 20; ++i) fine += "object A: TPanel\n";
  for (int i = 0; i < 20; ++i) fine += "end\n";
  EXPECT_NO_THROW(ParseFormDescription(fine));
}

}  // namespace
