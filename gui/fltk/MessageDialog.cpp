/*
 * Puts up a modal message box and does not return until it is dismissed. RunMessageDialog works
 * from the text outwards: it wraps the text, derives every position and the window size from the
 * result, then builds the window and waits in its own event loop. TMessageWindow measures no
 * widths and only paints the lines where it was told to. Wrapping, layout and painting must all
 * use the same UI font, or the text would not fit the window made for it.
 */
#include "MessageDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ClassicLook.h"
#include "DetachedFromOpenGroup.h"
#include "PushButton.h"
#include "WindowFrame.h"

namespace {

// The classic box's proportions, in logical pixels.
constexpr int Margin = 11;
constexpr int IconSize = 32;
constexpr int IconTextGap = 12;
constexpr int TextRightMargin = 12;
constexpr int TextTopNoIcon = 14;
constexpr int ButtonGap = 13;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int BottomMargin = 10;

// Measures in whichever font fl_font selected last, so the UI font must be set before the call.
int TextWidth(const std::string& text) {
  return static_cast<int>(std::lround(fl_width(text.c_str(), static_cast<int>(text.size()))));
}

// The red disk with the white cross, and its shadow, drawn rather than loaded so it scales.
void DrawStopIcon(int x, int y) {
  using classic::Px;
  fl_color(fl_color_average(FL_BLACK, classic::ButtonFace(), 0.35f));
  fl_pie(x + Px(3), y + Px(3), Px(29), Px(29), 0, 360);
  fl_color(fl_rgb_color(128, 0, 0));
  fl_pie(x, y, Px(29), Px(29), 0, 360);
  fl_color(fl_rgb_color(255, 0, 0));
  fl_pie(x + Px(1), y + Px(1), Px(27), Px(27), 0, 360);
  // Two bars of the cross, as quadrilaterals so they keep their width when scaled.
  const double c = x + Px(29) / 2.0, m = y + Px(29) / 2.0;
  const double arm = Px(29) * 0.22, half = Px(29) * 0.08;
  fl_color(fl_rgb_color(255, 255, 255));
  for (int sign : {1, -1}) {
    const double dx = arm, dy = sign * arm;
    // (nx, ny) is perpendicular to (dx, dy), since their products cancel, so adding and
    // subtracting it at both ends gives the bar's four corners. With Px(29) at 29, a bar reaches
    // 6.38 from the centre along each axis.
    const double nx = -sign * half, ny = half;
    fl_begin_polygon();
    fl_vertex(c - dx + nx, m - dy + ny);
    fl_vertex(c + dx + nx, m + dy + ny);
    fl_vertex(c + dx - nx, m + dy - ny);
    fl_vertex(c - dx - nx, m - dy - ny);
    fl_end_polygon();
  }
}

class TMessageWindow : public Fl_Double_Window {
 public:
  TMessageWindow(int w, int h, std::vector<std::string> lines, TDialogIcon icon, int textX,
                 int textY)
      : Fl_Double_Window(w, h), Lines(std::move(lines)), Icon(icon), TextX(textX), TextY(textY) {}

 protected:
  void draw() override {
    try {
      fl_color(classic::ButtonFace());
      fl_rectf(0, 0, w(), h());
      if (Icon == TDialogIcon::Stop) DrawStopIcon(classic::Px(Margin), classic::Px(Margin));
      fl_font(classic::UiFont(), classic::UiFontSize());
      fl_color(classic::WindowText());
      const int lineHeight = fl_height();
      // fl_draw wants a baseline while TextY is the top of the text. With TextY 14, line height 13
      // and descent 3, the first baseline is 24.
      int baseline = TextY + lineHeight - fl_descent();
      for (const std::string& line : Lines) {
        fl_draw(line.c_str(), static_cast<int>(line.size()), TextX, baseline);
        baseline += lineHeight;
      }
      // Comes last because the background fill above would cover the OK button.
      draw_children();
    } catch (...) {
    }
  }

 private:
  std::vector<std::string> Lines;
  TDialogIcon Icon;
  int TextX, TextY;
};

// Serves both the button and the window: the window is its own target, a button's is the window
// around it. Hiding it ends the loop in RunMessageDialog.
void Dismiss(Fl_Widget* widget, void*) {
  Fl_Window* window = widget->as_window() ? widget->as_window() : widget->window();
  if (window) window->hide();
}

}  // namespace

// Returns at least one line: an empty text gives one empty line, and a final newline adds another.
std::vector<std::string> WrapMessageText(const std::string& text, int maxWidth) {
  fl_font(classic::UiFont(), classic::UiFontSize());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    // Break at the last blank that keeps the line within the width; a word longer than the
    // whole width stays on a line of its own.
    while (TextWidth(paragraph) > maxWidth) {
      // Ends up as the last blank whose preceding text fits. If "aaa bbb" fits but "aaa bbb ccc"
      // does not, cut is 7 and "ccc" remains.
      std::size_t cut = std::string::npos;
      for (std::size_t blank = paragraph.find(' '); blank != std::string::npos;
           blank = paragraph.find(' ', blank + 1)) {
        if (TextWidth(paragraph.substr(0, blank)) > maxWidth) break;
        cut = blank;
      }
      if (cut == std::string::npos || cut == 0) break;
      lines.push_back(paragraph.substr(0, cut));
      // Drops the blank as well. cut is at least 1 here, so each pass shortens the paragraph and
      // the loop ends.
      paragraph.erase(0, cut + 1);
    }
    lines.push_back(paragraph);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void RunMessageDialog(const std::string& caption, const std::string& text, TDialogIcon icon) {
  using classic::Px;
  fl_open_display();
  int sx, sy, sw, sh;
  if (Fl_Window* owner = Fl::first_window())
    Fl::screen_work_area(sx, sy, sw, sh, owner->x() + owner->w() / 2, owner->y() + owner->h() / 2);
  else
    Fl::screen_work_area(sx, sy, sw, sh, 0);

  fl_font(classic::UiFont(), classic::UiFontSize());
  const bool hasIcon = icon == TDialogIcon::Stop;
  const int textX = hasIcon ? Px(Margin + IconSize + IconTextGap) : Px(IconTextGap);
  // Three quarters of the work area, less the text's left edge and right margin. Unscaled, with an
  // icon and sw 1920: 1440 - 55 - 12 = 1373.
  const int maxTextWidth = std::max(Px(100), sw * 3 / 4 - textX - Px(TextRightMargin));
  std::vector<std::string> lines = WrapMessageText(text, maxTextWidth);
  int textWidth = 0;
  for (const std::string& line : lines) textWidth = std::max(textWidth, TextWidth(line));
  const int textHeight = static_cast<int>(lines.size()) * fl_height();

  // A short text sits centred beside the icon; a long one starts level with it.
  const int iconBottom = hasIcon ? Px(Margin + IconSize) : 0;
  int textY = hasIcon ? Px(Margin) : Px(TextTopNoIcon);
  // Unscaled, one 13 pixel line gets textY 11 + 9 = 20; the icon's bottom, 43, then sets buttonY
  // to 56 and the height to 89.
  if (hasIcon && textHeight < Px(IconSize)) textY = Px(Margin) + (Px(IconSize) - textHeight) / 2;
  const int contentBottom = std::max(textY + textHeight, iconBottom);
  const int buttonY = contentBottom + Px(ButtonGap);
  const int width =
      std::max(textX + textWidth + Px(TextRightMargin), Px(ButtonWidth) + 2 * Px(Margin));
  const int height = buttonY + Px(ButtonHeight) + Px(BottomMargin);

  std::optional<TDetachedFromOpenGroup> detached(std::in_place);
  TMessageWindow window(width, height, std::move(lines), icon, textX, textY);
  // Constructing the window made it FLTK's current group, so the button becomes its child without
  // an add(); end() must therefore follow.
  PushButton ok((width - Px(ButtonWidth)) / 2, buttonY, Px(ButtonWidth), Px(ButtonHeight), "OK");
  ok.callback(Dismiss);
  window.end();
  detached.reset();

  window.copy_label(caption.c_str());
  // Unlike copy_label, this keeps only the pointer; caption outlives the window.
  window.iconlabel(caption.c_str());
  window.xclass(caption.c_str());
  // FLTK also calls this for Escape when no widget takes the key.
  window.callback(Dismiss);
  window.set_modal();
  window.size_range(width, height, width, height);
  window.position(sx + (sw - width) / 2, sy + (sh - height) / 2);
  // The owner is looked up before the box is shown, so it cannot be the box itself.
  ShowFramed(window, TWindowFrame::Dialog, Fl::first_window());
  ok.take_focus();
  while (window.shown()) Fl::wait();
}
