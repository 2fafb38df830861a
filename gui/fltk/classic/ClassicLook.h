#pragma once
// The classic (unthemed Windows 9x/2000) look the program's controls are drawn in: the
// standard scheme colours, the bevels of buttons and boxes, the dotted focus rectangle and
// captions with an underlined mnemonic letter. FLTK's own schemes look nothing like it, so the
// widgets in this folder draw themselves with these helpers.
//
// Drawn as at 96 dpi, in design pixels (fltk/DisplayScale.h enlarges it).

#include <FL/Enumerations.H>

#include <functional>
#include <string>

#include "fltk/classic/ClassicFonts.h"

namespace classic {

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
// arrows), centred in the box, 7 px at its base.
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
