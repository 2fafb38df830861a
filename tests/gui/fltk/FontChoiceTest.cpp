// Which installed face the classic look draws in. Real font files, written here as BDF bitmap
// fonts, are added to this process's fontconfig: one family whose only glyph is a snowman (a
// face fontconfig offers under the family's name but that cannot draw the program's text, as
// Wine's sserife.fon, with its empty character set, once did), and one that has every printable
// ASCII character. Each test runs in a process of its own (the font choice is made once per
// process), under Xvfb.

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MachineNeeds.h"
#include "TempDir.h"
#include "fltk/DisplayScale.h"
#include "fltk/classic/ClassicLook.h"

// Last: they bring in Xlib, whose macros (None, Bool, Status) would break the headers above.
#include <FL/fl_draw.H>
#include <X11/Xft/Xft.h>

#include "TestDisplay.h"

// FLTK's current Xft font after fl_font(); exported, though declared for FLTK's own sources.
extern void* fl_xftfont;

namespace {

constexpr const char* WineSansSerif = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// A 6 x 13 bitmap font of the given family with a filled box for each code point.
std::string WriteBdf(const std::string& name, const std::string& family,
                     const std::vector<int>& codePoints) {
  const std::string path = (std::filesystem::current_path() / name).string();
  std::ofstream bdf(path);
  bdf << "STARTFONT 2.1\nFONT -Test-" << name << "-Medium-R-Normal--13-120-75-75-P-60-ISO10646-1\n"
      << "SIZE 13 75 75\nFONTBOUNDINGBOX 6 13 0 -2\nSTARTPROPERTIES 8\n"
      << "FAMILY_NAME \"" << family << "\"\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\n"
      << "PIXEL_SIZE 13\nFONT_ASCENT 11\nFONT_DESCENT 2\n"
      << "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
      << "CHARS " << codePoints.size() << "\n";
  for (int code : codePoints) {
    bdf << "STARTCHAR u" << code << "\nENCODING " << code
        << "\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 6 13 0 -2\nBITMAP\n";
    for (int row = 0; row < 13; ++row) bdf << "FC\n";
    bdf << "ENDCHAR\n";
  }
  bdf << "ENDFONT\n";
  return path;
}

std::vector<int> Ascii() {
  std::vector<int> codes;
  for (int c = ' '; c <= '~'; ++c) codes.push_back(c);
  return codes;
}

std::string Printable() {
  std::string text;
  for (int c : Ascii()) text += static_cast<char>(c);
  return text;
}

class FontChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DORNVEX_NEED(HaveDisplay(), "an X display");
    scale::SetScale(1.0);
  }
  std::string Add(const std::string& name, const std::string& family,
                  const std::vector<int>& codePoints) {
    const std::string path = WriteBdf(name, family, codePoints);
    EXPECT_TRUE(classic::AddApplicationFont(path)) << path;
    return path;
  }

  TTempDir FFolder;
};

TEST_F(FontChoiceTest, PassesOverAFamilyThatCannotDrawTheText) {
  Add("bars.bdf", "Dornvex Bars", {0x2603});
  const std::string letters = Add("letters.bdf", "Dornvex Letters", Ascii());
  const auto face = classic::FindFace({"Dornvex Bars", "Dornvex Letters"}, Printable(), "");
  ASSERT_TRUE(face);
  EXPECT_EQ(face->Family, "Dornvex Letters");
  EXPECT_EQ(face->File, letters);
  EXPECT_FALSE(face->Outline);
  EXPECT_EQ(face->StrikeSizes, std::vector<int>{13});
  EXPECT_FALSE(classic::FindFace({"Dornvex Bars"}, Printable(), ""));
}

TEST_F(FontChoiceTest, TakesTheFaceOfAFamilyThatHasTheCharacters) {
  Add("mixed-bars.bdf", "Dornvex Mixed", {0x2603});
  const std::string letters = Add("mixed-letters.bdf", "Dornvex Mixed", Ascii());
  const auto face = classic::FindFace({"Dornvex Mixed"}, Printable(), "");
  ASSERT_TRUE(face);
  EXPECT_EQ(face->File, letters);
}

// A face named "MS Sans Serif" that cannot draw what the window shows (as Wine's sserife.fon,
// which fontconfig lists with an empty character set, and which the window drew every letter
// of as a bar): here one with the letters, so fontconfig takes it for English, but no digits.
// The choice passes over it, and what FLTK draws with is exactly the face chosen, not another
// file of the same family.
TEST_F(FontChoiceTest, UiFontIsAFaceThatDrawsTheText) {
  std::vector<int> letters;
  for (int c = 'A'; c <= 'Z'; ++c) letters.push_back(c), letters.push_back(c - 'A' + 'a');
  const std::string bars = Add("ms-letters-only.bdf", "MS Sans Serif", letters);
  classic::ChooseUiFont();
  EXPECT_NE(classic::UiFontFile(), bars);
  for (const classic::TTextFont& font : {classic::UiTextFont(), classic::MessageTextFont()}) {
    fl_font(font.Face, font.Size);
    auto* drawn = static_cast<XftFont*>(fl_xftfont);
    ASSERT_NE(drawn, nullptr);
    FcChar8* file = nullptr;
    ASSERT_EQ(FcPatternGetString(drawn->pattern, FC_FILE, 0, &file), FcResultMatch);
    EXPECT_NE(reinterpret_cast<const char*>(file), bars);
    for (char c : Printable()) {
      EXPECT_TRUE(XftCharExists(fl_display, drawn, static_cast<unsigned char>(c))) << c;
    }
  }
  const classic::TTextFont ui = classic::UiTextFont();
  EXPECT_EQ(ui.Ascent + 2, ui.Height) << "a 13 px line with 11 px above the baseline";

  DORNVEX_NEED(
      std::filesystem::exists(WineSansSerif),
      std::string("the classic faces in ") + WineSansSerif + " (Debian package fonts-wine)");
  EXPECT_EQ(classic::UiFontFamily(), "MS Sans Serif");
  EXPECT_EQ(classic::UiFontFile(), WineSansSerif);
  EXPECT_EQ(classic::UiFontSize(), 13);  // the 8-point strike: 11 px characters in 13 px lines
  EXPECT_EQ(classic::MessageFontFamily(), "Tahoma");
}

struct TSizeCase {
  bool Outline;
  int Em;
  int Expected;
};

TEST(ClassicFonts, AsksForTheStrikeWhoseCharactersAreAsHighAsWanted) {
  const TSizeCase cases[] = {
      {false, 11, 13}, {false, 14, 16}, {false, 17, 20}, {false, 22, 20},
      {false, 8, 13},  {true, 11, 11},  {true, 17, 17},
  };
  for (const TSizeCase& c : cases) {
    classic::TFontFace face;
    face.Outline = c.Outline;
    face.StrikeSizes = {13, 16, 20};
    EXPECT_EQ(classic::PixelSizeFor(face, c.Em), c.Expected)
        << (c.Outline ? "outline " : "bitmap ") << c.Em;
  }
}

}  // namespace
