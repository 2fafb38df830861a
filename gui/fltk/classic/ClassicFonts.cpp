// Which installed face stands for "MS Sans Serif" (the controls) and for "Tahoma" (message
// boxes), and the pixel size each is asked for.
#include "fltk/classic/ClassicFonts.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace classic {
namespace {

// Debian's fonts-wine: bitmap-only TrueType files made from the Windows 3.x-era faces. Nothing
// else on a Linux desktop draws these two faces glyph for glyph as Windows does.
constexpr const char* WineSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr const char* WineTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

// The characters the program draws: captions, list items and box texts are printable ASCII.
std::string DrawnCharacters() {
  std::string text;
  for (char c = ' '; c <= '~'; ++c) text += c;
  return text;
}

struct TFcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct TFcObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct TFcFontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Only this process's fontconfig state is touched.
bool LoadRules(const std::string& body) {
  const std::string rules =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>" + body +
      "</fontconfig>";
  return FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                        reinterpret_cast<const FcChar8*>(rules.c_str()),
                                        FcFalse) == FcTrue;
}

bool Covers(FcPattern* face, const std::string& characters) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(face, FC_CHARSET, 0, &charset) != FcResultMatch || !charset) return false;
  return std::all_of(characters.begin(), characters.end(), [&](char c) {
    return FcCharSetHasChar(charset, static_cast<unsigned char>(c)) == FcTrue;
  });
}

int IntegerOf(FcPattern* face, const char* object, int fallback) {
  int value = fallback;
  FcPatternGetInteger(face, object, 0, &value);
  return value;
}

// A name FLTK asks Xft for, which this process's rules turn into exactly the chosen face: the
// family alone could still match another file of that family (say a bitmap .fon next to the
// TrueType one) that lacks the characters. Returned as FLTK names a font: a blank first for the
// regular style, then the family.
std::string PinnedName(const TFontFace& face, std::string_view slot) {
  // Every string here is built front to back: putting a literal before a string that already
  // exists (a literal + a temporary, or assigning into one) goes through an overlapping copy
  // that GCC 12 warns about (-Wrestrict).
  std::string fltkName = " Dornvex ";
  fltkName += slot;
  const std::string_view alias = std::string_view(fltkName).substr(1);
  std::string rules = "<match target=\"pattern\"><test name=\"family\"><string>";
  rules += XmlEscaped(alias);
  rules += "</string></test><edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>";
  rules += XmlEscaped(face.Family);
  rules += "</string></edit><edit name=\"file\" mode=\"assign\"><string>";
  rules += XmlEscaped(face.File);
  rules += "</string></edit></match>";
  // The classic controls use bitmap fonts; a scalable face looks closest when drawn the same
  // way, crisp and snapped to the pixel grid, from its own bitmaps where it has them.
  rules += "<match target=\"font\"><test name=\"file\"><string>";
  rules += XmlEscaped(face.File);
  rules +=
      "</string></test>"
      "<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>"
      "<edit name=\"embeddedbitmap\" mode=\"assign\"><bool>true</bool></edit>"
      "<edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>"
      "<edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit>"
      "<edit name=\"autohint\" mode=\"assign\"><bool>false</bool></edit>"
      "</match>";
  LoadRules(rules);
  return fltkName;
}

// FreeType's handle types are pointers to these records.
struct TFtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct TFtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// A font file opened with FreeType for as long as it is looked at.
class TFtFace {
 public:
  explicit TFtFace(const std::string& file) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    FLibrary.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) FFace.reset(face);
  }
  FT_Face Face() const { return FFace.get(); }  // nullptr when the file could not be opened

 private:
  // Declared first: the face must go before its library.
  std::unique_ptr<FT_LibraryRec_, TFtLibraryDeleter> FLibrary;
  std::unique_ptr<FT_FaceRec_, TFtFaceDeleter> FFace;
};

void ReadWindowsMetrics(TFontFace& face) {
  const TFtFace file(face.File);
  FT_Face opened = file.Face();
  if (!opened) return;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(opened, FT_SFNT_OS2));
  if (!os2 || opened->units_per_EM == 0 || os2->version == 0xFFFF) return;
  face.WinAscent = os2->usWinAscent;
  face.WinDescent = os2->usWinDescent;
  face.UnitsPerEm = opened->units_per_EM;
}

struct TChosenFont {
  TFontFace Face;
  std::string FltkName;  // FLTK keeps the pointer, so the name must outlive every draw
  Fl_Font Slot = FL_HELVETICA;
  int Size = 11;
  std::shared_ptr<TFtFace> Outlines;  // open while the program runs, to measure text by
};

bool FontsChosen = false;
TChosenFont UiChoice{{"sans", "", true, {}}, "", FL_HELVETICA, 11, nullptr};
TChosenFont MessageChoice{{"sans", "", true, {}}, "", FL_HELVETICA, 11, nullptr};

void Choose(TChosenFont& choice, const std::vector<std::string>& families,
            const std::string& preferredFile, Fl_Font slot, std::string_view slotName) {
  const std::optional<TFontFace> face = FindFace(families, DrawnCharacters(), preferredFile);
  choice.Slot = slot;
  if (face) {
    choice.Face = *face;
    choice.FltkName = PinnedName(*face, slotName);
    if (face->Outline) choice.Outlines = std::make_shared<TFtFace>(face->File);
  } else {
    choice.Face = {"sans", "", true, {}};
    choice.FltkName = " sans";
  }
  Fl::set_font(slot, choice.FltkName.c_str());
}

const TChosenFont* ChoiceOf(Fl_Font slot) {
  if (slot == UiChoice.Slot) return &UiChoice;
  if (slot == MessageChoice.Slot) return &MessageChoice;
  return nullptr;
}

TTextFont TextFontOf(const TChosenFont& choice) {
  TTextFont font;
  font.Face = choice.Slot;
  font.Size = choice.Size;
  const TFontFace& face = choice.Face;
  if (face.UnitsPerEm > 0 && face.WinAscent + face.WinDescent > 0) {
    font.Ascent =
        static_cast<int>(std::lround(double(face.WinAscent) * font.Size / face.UnitsPerEm));
    const int descent =
        static_cast<int>(std::lround(double(face.WinDescent) * font.Size / face.UnitsPerEm));
    font.Height = font.Ascent + descent;
  } else {
    fl_font(font.Face, font.Size);
    font.Height = fl_height();
    font.Ascent = fl_height() - fl_descent();
  }
  return font;
}

bool FileExists(const char* path) {
  return access(path, R_OK) == 0;
}

}  // namespace

bool AddApplicationFont(const std::string& file) {
  // Debian rejects faces without outlines system-wide (70-no-bitmaps.conf); these files are
  // exactly the bitmaps wanted, so this one file is let through.
  LoadRules("<selectfont><acceptfont><pattern><patelt name=\"file\"><string>" + XmlEscaped(file) +
            "</string></patelt></pattern></acceptfont></selectfont>");
  return FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
}

std::optional<TFontFace> FindFace(const std::vector<std::string>& families,
                                  const std::string& characters, const std::string& preferredFile) {
  for (const std::string& family : families) {
    std::unique_ptr<FcPattern, TFcPatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, TFcObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FAMILY, FC_FILE, FC_CHARSET, FC_OUTLINE, FC_PIXEL_SIZE, FC_WEIGHT, FC_SLANT, nullptr));
    if (!pattern || !objects) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    std::unique_ptr<FcFontSet, TFcFontSetDeleter> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts) continue;
    FcPattern* best = nullptr;
    int bestRank = 0;
    for (int i = 0; i < fonts->nfont; ++i) {
      FcPattern* face = fonts->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) continue;
      if (IntegerOf(face, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN) continue;
      // A face that would draw the text as boxes or bars is no face at all.
      if (!Covers(face, characters)) continue;
      // The preferred file first, then the weight nearest to regular.
      const int rank = (reinterpret_cast<const char*>(file) == preferredFile ? 0 : 1000) +
                       std::abs(IntegerOf(face, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR);
      if (!best || rank < bestRank) best = face, bestRank = rank;
    }
    if (!best) continue;
    TFontFace found;
    found.Family = family;
    FcChar8* file = nullptr;
    FcPatternGetString(best, FC_FILE, 0, &file);
    found.File = reinterpret_cast<const char*>(file);
    FcBool outline = FcTrue;
    FcPatternGetBool(best, FC_OUTLINE, 0, &outline);
    found.Outline = outline == FcTrue;
    double size = 0;
    for (int i = 0; FcPatternGetDouble(best, FC_PIXEL_SIZE, i, &size) == FcResultMatch; ++i)
      found.StrikeSizes.push_back(static_cast<int>(std::lround(size)));
    std::sort(found.StrikeSizes.begin(), found.StrikeSizes.end());
    ReadWindowsMetrics(found);
    return found;
  }
  return std::nullopt;
}

int PixelSizeFor(const TFontFace& face, int em) {
  if (face.Outline || face.StrikeSizes.empty()) return std::max(1, em);
  // A bitmap strike is named by its cell height, which the classic faces make 13/11 of the
  // character height the program asks for (8 points: 13 px for 11); take the largest strike
  // that is not too big, as the Windows font mapper does.
  int chosen = face.StrikeSizes.front();
  for (int strike : face.StrikeSizes) {
    if (std::lround(strike * 11.0 / 13.0) <= em) chosen = strike;
  }
  return chosen;
}

Fl_Font ChooseUiFont() {
  fl_open_display();
  if (!FontsChosen) {
    FontsChosen = true;
    const std::string sansSerif = FileExists(WineSansSerifFile) ? WineSansSerifFile : "";
    const std::string tahoma = FileExists(WineTahomaFile) ? WineTahomaFile : "";
    if (!sansSerif.empty()) AddApplicationFont(sansSerif);
    if (!tahoma.empty()) AddApplicationFont(tahoma);
    const std::vector<std::string> controls = {"MS Sans Serif", "Microsoft Sans Serif",
                                               "Arial",         "Liberation Sans",
                                               "DejaVu Sans",   "Nimbus Sans"};
    Choose(UiChoice, controls, sansSerif, FL_FREE_FONT, "Controls");
    // Message boxes use the system's message font, Tahoma on the classic desktops.
    std::vector<std::string> messages = {"Tahoma"};
    messages.insert(messages.end(), controls.begin(), controls.end());
    Choose(MessageChoice, messages, tahoma, static_cast<Fl_Font>(FL_FREE_FONT + 1), "Messages");
  }
  SetUiFontHeight(11);
  MessageChoice.Size = PixelSizeFor(MessageChoice.Face, 11);
  // The message font is opened and its characters rendered now, while files can be opened:
  // the error box may have to tell of a failure when no file descriptor is left, and Xft
  // opens a face's file the first time the face is used at a size (FLTK ends the program
  // when it cannot). Xft keeps the face and the glyphs in memory: the program uses far fewer
  // faces than Xft keeps open, and far less glyph memory than it allows.
  fl_font(MessageChoice.Slot, MessageChoice.Size);
  const std::string characters = DrawnCharacters();
  fl_width(characters.c_str(), static_cast<int>(characters.size()));
  return UiChoice.Slot;
}

void SetUiFontHeight(int designEm) {
  UiChoice.Size = PixelSizeFor(UiChoice.Face, std::max(1, designEm));
}
Fl_Font UiFont() {
  return UiChoice.Slot;
}
int UiFontSize() {
  return UiChoice.Size;
}
std::string UiFontFamily() {
  return FontsChosen ? UiChoice.Face.Family : std::string();
}
std::string UiFontFile() {
  return UiChoice.Face.File;
}
Fl_Font MessageFont() {
  return MessageChoice.Slot;
}
int MessageFontSize() {
  return MessageChoice.Size;
}
std::string MessageFontFamily() {
  return FontsChosen ? MessageChoice.Face.Family : std::string();
}
TTextFont UiTextFont() {
  return TextFontOf(UiChoice);
}
TTextFont MessageTextFont() {
  return TextFontOf(MessageChoice);
}

int MeasuredWidth(const TTextFont& font, const std::string& text) {
  const TChosenFont* choice = ChoiceOf(font.Face);
  if (choice && choice->Outlines) {
    if (FT_Face face = choice->Outlines->Face();
        face && FT_Set_Pixel_Sizes(face, 0, font.Size) == 0) {
      FT_Pos width = 0;
      for (const char c : text) {
        if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_BITMAP) != 0) {
          width = -1;
          break;
        }
        width += face->glyph->advance.x;
      }
      if (width >= 0) return static_cast<int>((width + 32) >> 6);
    }
  }
  fl_font(font.Face, font.Size);
  return static_cast<int>(std::lround(fl_width(text.c_str(), static_cast<int>(text.size()))));
}

}  // namespace classic
