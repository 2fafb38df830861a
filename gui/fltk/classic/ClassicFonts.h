#pragma once
// The typefaces of the classic look and how text is measured in them. Text is always drawn and
// measured at 96 dpi, in design pixels: a scaled window shows it enlarged (ClassicLook.h).

#include <FL/Enumerations.H>

#include <optional>
#include <string>
#include <vector>

namespace classic {

// The fonts. The controls draw in "MS Sans Serif", message boxes in the message font
// ("Tahoma"). ChooseUiFont() adds the faces Debian's fonts-wine ships (the very bitmaps Windows
// draws) to this process's fontconfig when they are there, picks for each the first family the
// system has that covers every character the program draws (else a close sans), drawn hinted
// and without antialiasing like a bitmap font, makes the first the UI font at a character
// height of 11 px and returns it. Needs the X display.
Fl_Font ChooseUiFont();
void SetUiFontHeight(int designEm);  // character height in px, as the form gives it
Fl_Font UiFont();
int UiFontSize();            // the pixel size FLTK is asked for
std::string UiFontFamily();  // the family ChooseUiFont() settled on, "" before
std::string UiFontFile();    // and its file, "" when none covered the characters
Fl_Font MessageFont();
int MessageFontSize();
std::string MessageFontFamily();

// A font as text is laid out in it: FLTK's face and pixel size, and the line's ascent and
// height as the classic system measures them (from the font's Windows metrics), which place
// lines and captions; FLTK's own figures come from other tables and can be a pixel off.
struct TTextFont {
  Fl_Font Face = FL_HELVETICA;
  int Size = 11;
  int Ascent = 11;
  int Height = 13;
};
TTextFont UiTextFont();
TTextFont MessageTextFont();
// The width the system's text measurement gives for a line, which sizes boxes and wraps their
// text. For a face with outlines it adds up the hinted outlines' advances, even where the face
// draws from embedded bitmaps whose advances are narrower (Tahoma at 11 px: 138 px against
// 133 px drawn for "Resolution Set To: 960x600"), as the Windows program's boxes are measured.
int MeasuredWidth(const TTextFont& font, const std::string& text);

// An installed face, as fontconfig lists it.
struct TFontFace {
  std::string Family;
  std::string File;
  bool Outline = true;           // false: bitmap strikes only
  std::vector<int> StrikeSizes;  // the pixel sizes of those strikes, ascending
  // The line's extent above and below the baseline in font units, as Windows reads it (the
  // OS/2 table's usWinAscent and usWinDescent), 0 when the file has none.
  int WinAscent = 0, WinDescent = 0, UnitsPerEm = 0;
};
// Adds a font file to this process's fontconfig, even a bitmap-only one the system's rules
// reject.
bool AddApplicationFont(const std::string& file);
// The regular face of the first family in the list that has every one of the characters,
// preferring the given file; nullopt when no family does.
std::optional<TFontFace> FindFace(const std::vector<std::string>& families,
                                  const std::string& characters, const std::string& preferredFile);
// The pixel size to ask for so the face draws characters `em` device pixels high.
int PixelSizeFor(const TFontFace& face, int em);

}  // namespace classic
