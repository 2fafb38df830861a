#pragma once
// The classic (unthemed Windows 9x/2000) look the program's controls are drawn in: the
// standard scheme colours, the bevels of buttons and boxes, the dotted focus rectangle and
// captions with an underlined mnemonic letter. FLTK's own schemes look nothing like it, so the
// widgets in this folder draw themselves with these helpers.
//
// Everything is drawn as at 96 dpi, in design pixels. On a scaled desktop the window is that
// picture enlarged by a whole factor, each design pixel a factor x factor block, as Windows
// enlarges a program that does not scale itself, only sharp: widgets are placed at design
// geometry times the factor (Px()) and paint their 96-dpi picture through PaintEnlarged().
// A fractional desktop scale takes the nearest whole factor, halves up (125 % draws at 1x,
// 150 % and 175 % at 2x): every line, dot and glyph stays a whole block and text keeps its
// 96-dpi size relative to its control, at the cost of a window another size than the desktop
// asked (at 125 % a fifth smaller, at 150 % a third larger).

#include <FL/Enumerations.H>

#include <functional>
#include <string>

#include "fltk/classic/ClassicFonts.h"

namespace classic {

// The desktop's scale (Xft.dpi / 96): sets the factor and, when it changes, tells every
// TScaleListener. Non-positive values are taken as 1.0.
void SetScale(double desktopScale);
int FactorFor(double desktopScale);  // the whole factor a desktop scale draws at
int Factor();
int Px(int design);  // design pixels to device pixels: times the factor

// Calls paint(x, y, w, h) to draw the box (device pixels) as at 96 dpi: at factor 1 straight
// onto the current surface, else into a canvas of w / Factor() x h / Factor() design pixels
// first filled with background, shown enlarged at (x, y).
void PaintEnlarged(int x, int y, int w, int h, Fl_Color background,
                   const std::function<void(int x, int y, int w, int h)>& paint);

// Told after the factor changed, for as long as it lives; what a window uses to lay itself out
// again.
class TScaleListener {
 public:
  explicit TScaleListener(std::function<void()> changed);
  ~TScaleListener();
  TScaleListener(const TScaleListener&) = delete;
  TScaleListener& operator=(const TScaleListener&) = delete;

 private:
  std::function<void()> FChanged;
  friend void SetScale(double);
};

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
