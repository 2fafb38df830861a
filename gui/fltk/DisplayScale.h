#pragma once
// The whole factor the program draws at on the display (Display.h tells the desktop's scale).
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

namespace scale {

// The desktop's scale (Xft.dpi / 96): sets the factor and, when it changes, tells every
// TScaleListener. Non-positive values are taken as 1.0.
void SetScale(double desktopScale);
int FactorFor(double desktopScale);  // the whole factor a desktop scale draws at
int Factor();
int Px(int design);  // design pixels to device pixels: times the factor

// Calls paint(x, y, w, h) to draw the box (device pixels) as at 96 dpi: at factor 1 straight
// onto the current surface, else into a canvas of w / Factor() x h / Factor() design pixels
// first filled with background, shown enlarged at (x, y). What the painter throws ends its
// painting there and goes no further: a widget's draw() is called from FLTK, which cannot
// unwind, and a stale picture beats a dead event loop (the next expose tries again).
void PaintEnlarged(int x, int y, int w, int h, Fl_Color background,
                   const std::function<void(int x, int y, int w, int h)>& paint) noexcept;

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

}  // namespace scale
