#pragma once
// The classic (unthemed Windows 9x/2000) look the program's controls are drawn in: the
// standard scheme colours, the bevels of buttons and boxes, the dotted focus rectangle and
// captions with an underlined mnemonic letter. FLTK's own schemes look nothing like it, so the
// widgets in this folder draw themselves with these helpers.
//
// Sizes are given in logical pixels at 96 dpi and turned into device pixels with Px(); the
// application sets the scale once, from the X server's Xft.dpi, before it creates any widget.

#include <FL/Enumerations.H>

#include <optional>
#include <string>
#include <vector>

namespace classic {

void SetScale(double scale);  // 1.0 at 96 dpi; non-positive values are taken as 1.0
double Scale();
int Px(int logical);  // rounded to the nearest device pixel

// The fonts. The controls draw in "MS Sans Serif", message boxes in the message font
// ("Tahoma"). ChooseUiFont() adds the faces Debian's fonts-wine ships (the very bitmaps Windows
// draws) to this process's fontconfig when they are there, picks for each the first family the
// system has that covers every character the program draws (else a close sans), drawn hinted
// and without antialiasing like a bitmap font, makes the first the UI font at a character
// height of 11 logical px and returns it. Needs the X display.
Fl_Font ChooseUiFont();
void SetUiFontHeight(int logicalEm);  // character height in logical px, as the form gives it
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

Fl_Color ButtonFace();       // 212,208,200
Fl_Color ButtonLight();      // the inner light edge of raised parts, the same as the face
Fl_Color ButtonHighlight();  // white
Fl_Color ButtonShadow();     // 128,128,128
Fl_Color DarkShadow();       // 64,64,64
Fl_Color WindowColor();      // white: list and edit fields
Fl_Color WindowText();
Fl_Color WindowFrame();  // the 1-px frame of a dropped-down list
Fl_Color Highlight();    // 10,36,106: selected item
Fl_Color HighlightText();
Fl_Color GrayText();  // disabled captions

// A push button: white and dark outer edge, face-coloured and grey inner edge. The default
// button gets a black frame around that; pressed, it is flat with a grey inner line.
void DrawRaisedButtonFrame(int x, int y, int w, int h, bool pressed, bool isDefault);
// The raised edge of scroll arrows and the drop button (light outer, white inner); pressed,
// a flat grey line.
void DrawScrollButtonFrame(int x, int y, int w, int h, bool pressed);
// The 2-px client edge of list and edit boxes, sunken.
void DrawSunkenFrame(int x, int y, int w, int h);
// A dotted 1-px rectangle, drawn as the system's alternating pen draws a rectangle's outline:
// from the top-right corner leftwards, then down, right and up, every other pixel along the
// way, beginning with a dot. The classic look inverts the pixels under the dots, so each dot
// takes the inverse of the background it is drawn on: dark on a button face, pale yellow on
// the selection.
void DrawFocusRect(int x, int y, int w, int h, Fl_Color background);
Fl_Color Inverse(Fl_Color color);
// A filled black triangle pointing down (the drop button) or in another direction (scroll
// arrows), centred in the box; its base is 7 logical px, so it scales with the controls.
enum class TArrow { Up, Down };
void DrawArrow(int x, int y, int w, int h, TArrow direction, Fl_Color color);

// "&Patch" shows as "Patch" with the P underlined; "&&" is a literal '&'. A lone trailing '&'
// is dropped.
struct TMnemonicText {
  std::string Text;       // what is shown
  int UnderlinedAt = -1;  // byte offset into Text, -1 for none
};
TMnemonicText ParseMnemonic(const std::string& caption);
// The lowercased character after the single '&', or 0 when the caption has none.
char MnemonicOf(const std::string& caption);
// Draws one line in the current colour and UI font, aligned within the box (centre unless
// FL_ALIGN_LEFT/RIGHT/TOP/BOTTOM say otherwise), never interpreting '@' or format characters.
void DrawMnemonicLabel(const std::string& caption, int x, int y, int w, int h, Fl_Align align,
                       const TTextFont& font = UiTextFont());

}  // namespace classic
