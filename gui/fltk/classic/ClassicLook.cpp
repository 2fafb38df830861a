#include "fltk/classic/ClassicLook.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace classic {
namespace {

// A line of the classic look: one pixel wide.
constexpr int t = 1;

// Top-left edge drawn first, bottom-right last, so the bottom-right colour owns both outer
// corners that the two share, as on the classic bevels.
void DrawEdge(int x, int y, int w, int h, Fl_Color topLeft, Fl_Color bottomRight) {
  fl_color(topLeft);
  fl_rectf(x, y, w - t, t);
  fl_rectf(x, y, t, h - t);
  fl_color(bottomRight);
  fl_rectf(x, y + h - t, w, t);
  fl_rectf(x + w - t, y, t, h);
}

void DrawLineFrame(int x, int y, int w, int h, Fl_Color color) {
  fl_color(color);
  fl_rectf(x, y, w, t);
  fl_rectf(x, y + h - t, w, t);
  fl_rectf(x, y, t, h);
  fl_rectf(x + w - t, y, t, h);
}

}  // namespace

Fl_Color ButtonFace() {
  return fl_rgb_color(212, 208, 200);
}
Fl_Color ButtonLight() {
  return ButtonFace();
}
Fl_Color ButtonHighlight() {
  return fl_rgb_color(255, 255, 255);
}
Fl_Color ButtonShadow() {
  return fl_rgb_color(128, 128, 128);
}
Fl_Color DarkShadow() {
  return fl_rgb_color(64, 64, 64);
}
Fl_Color WindowColor() {
  return fl_rgb_color(255, 255, 255);
}
Fl_Color WindowText() {
  return fl_rgb_color(0, 0, 0);
}
Fl_Color WindowFrame() {
  return fl_rgb_color(0, 0, 0);
}
Fl_Color Highlight() {
  return fl_rgb_color(10, 36, 106);
}
Fl_Color HighlightText() {
  return fl_rgb_color(255, 255, 255);
}
Fl_Color GrayText() {
  return fl_rgb_color(128, 128, 128);
}

namespace {

// A raised two-edge bevel, or the flat shadow line of a pressed button. Push buttons and
// scroll buttons differ only in which of their two light colours is outside.
void DrawBevel(int x, int y, int w, int h, bool pressed, Fl_Color outerLight, Fl_Color innerLight) {
  if (pressed) {
    DrawLineFrame(x, y, w, h, ButtonShadow());
    return;
  }
  DrawEdge(x, y, w, h, outerLight, DarkShadow());
  DrawEdge(x + t, y + t, w - 2 * t, h - 2 * t, innerLight, ButtonShadow());
}

}  // namespace

void DrawRaisedButtonFrame(int x, int y, int w, int h, bool pressed, bool isDefault) {
  fl_color(ButtonFace());
  fl_rectf(x, y, w, h);
  if (isDefault || pressed) {
    DrawLineFrame(x, y, w, h, WindowFrame());
    x += t, y += t, w -= 2 * t, h -= 2 * t;
  }
  DrawBevel(x, y, w, h, pressed, ButtonHighlight(), ButtonLight());
}

void DrawScrollButtonFrame(int x, int y, int w, int h, bool pressed) {
  fl_color(ButtonFace());
  fl_rectf(x, y, w, h);
  DrawBevel(x, y, w, h, pressed, ButtonLight(), ButtonHighlight());
}

void DrawSunkenFrame(int x, int y, int w, int h) {
  DrawEdge(x, y, w, h, ButtonShadow(), ButtonHighlight());
  DrawEdge(x + t, y + t, w - 2 * t, h - 2 * t, DarkShadow(), ButtonLight());
}

Fl_Color Inverse(Fl_Color color) {
  unsigned char r = 0, g = 0, b = 0;
  Fl::get_color(color, r, g, b);
  return fl_rgb_color(255 - r, 255 - g, 255 - b);
}

void DrawFocusRect(int x, int y, int w, int h, Fl_Color background) {
  if (w <= 0 || h <= 0) return;
  fl_color(Inverse(background));
  int along = 0;  // pixels of the outline passed so far
  const auto step = [&](int px, int py) {
    if (along++ % 2 == 0) fl_point(px, py);
  };
  const int right = x + w - 1, bottom = y + h - 1;
  for (int px = right; px >= x; --px) step(px, y);
  if (h == 1) return;
  for (int py = y + 1; py <= bottom; ++py) step(x, py);
  if (w == 1) return;
  for (int px = x + 1; px <= right; ++px) step(px, bottom);
  for (int py = bottom - 1; py > y; --py) step(right, py);
}

void DrawArrow(int x, int y, int w, int h, TArrow direction, Fl_Color color) {
  constexpr int base = 7;
  const int rows = (base + 1) / 2;
  const int left = x + (w - base) / 2;
  // The classic glyphs are not mirror images: the up arrow sits a pixel higher in its box.
  const int top = y + (h - rows - (direction == TArrow::Up ? 1 : 0)) / 2;
  fl_color(color);
  for (int row = 0; row < rows; ++row) {
    const int lineY = direction == TArrow::Down ? top + row : top + rows - 1 - row;
    fl_rectf(left + row, lineY, base - 2 * row, 1);
  }
}

TMnemonicText ParseMnemonic(const std::string& caption) {
  TMnemonicText result;
  result.Text.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      result.Text += caption[i];
      continue;
    }
    if (i + 1 >= caption.size()) break;
    if (caption[i + 1] == '&') {
      result.Text += '&';
      ++i;
    } else if (result.UnderlinedAt < 0) {
      result.UnderlinedAt = static_cast<int>(result.Text.size());
    }
  }
  return result;
}

char MnemonicOf(const std::string& caption) {
  const TMnemonicText parsed = ParseMnemonic(caption);
  if (parsed.UnderlinedAt < 0) return 0;
  const unsigned char c = static_cast<unsigned char>(parsed.Text[parsed.UnderlinedAt]);
  return static_cast<char>(std::tolower(c));
}

void DrawMnemonicLabel(const std::string& caption, int x, int y, int w, int h, Fl_Align align,
                       const TTextFont& font) {
  const TMnemonicText parsed = ParseMnemonic(caption);
  fl_font(font.Face, font.Size);
  // Centred by the width the system measures, which is not always the width drawn.
  const int textWidth = MeasuredWidth(font, parsed.Text);
  int left = x + (w - textWidth) / 2;
  if (align & FL_ALIGN_LEFT)
    left = x;
  else if (align & FL_ALIGN_RIGHT)
    left = x + w - textWidth;
  int top = y + (h - font.Height) / 2;
  if (align & FL_ALIGN_TOP)
    top = y;
  else if (align & FL_ALIGN_BOTTOM)
    top = y + h - font.Height;
  const int baseline = top + font.Ascent;
  fl_draw(parsed.Text.c_str(), static_cast<int>(parsed.Text.size()), left, baseline);
  if (parsed.UnderlinedAt < 0) return;
  const char* text = parsed.Text.c_str();
  const int at = parsed.UnderlinedAt;
  const int charLength = std::max(1, fl_utf8len1(text[at]));
  const int underlineX = left + static_cast<int>(std::lround(fl_width(text, at)));
  // The classic underline is a line from the letter's cell start to its end, drawn as lines
  // are, without the end point: one pixel shorter than the advance.
  const int underlineW = static_cast<int>(std::lround(fl_width(text + at, charLength))) - 1;
  if (underlineW > 0) {
    fl_rectf(underlineX, baseline + t, underlineW, t);
  }
}

}  // namespace classic
