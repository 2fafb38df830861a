#include "fltk/classic/MessageDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <optional>

#include "fltk/DetachedFromOpenGroup.h"
#include "fltk/DisplayScale.h"
#include "fltk/WindowFrame.h"
#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/PushButton.h"

namespace {

// The system message box's proportions, in logical pixels: margins around the icon and text,
// the space between them and the button row, and the width of the frame the system counts in
// when it centres the buttons (which puts them that far right of the client area's middle).
constexpr int Margin = 12;
constexpr int IconSize = 32;
constexpr int ContentPadding = 16;
constexpr int BottomPadding = 8;
constexpr int FrameWidth = 3;
// Long texts wrap at the width of the box's text field.
constexpr int WrapWidth = 264;

int TextWidth(const classic::TTextFont& font, const std::string& text) {
  return classic::MeasuredWidth(font, text);
}

// The red disk with the white cross, and its shadow.
void DrawStopIcon(int x, int y) {
  constexpr int disk = 29;
  fl_color(fl_color_average(FL_BLACK, classic::ButtonFace(), 0.35f));
  fl_pie(x + 3, y + 3, disk, disk, 0, 360);
  fl_color(fl_rgb_color(128, 0, 0));
  fl_pie(x, y, disk, disk, 0, 360);
  fl_color(fl_rgb_color(255, 0, 0));
  fl_pie(x + 1, y + 1, disk - 2, disk - 2, 0, 360);
  // Two bars of the cross, as quadrilaterals.
  const double c = x + disk / 2.0, m = y + disk / 2.0;
  const double arm = disk * 0.22, half = disk * 0.08;
  fl_color(fl_rgb_color(255, 255, 255));
  for (int sign : {1, -1}) {
    const double dx = arm, dy = sign * arm;
    const double nx = -sign * half, ny = half;
    fl_begin_polygon();
    fl_vertex(c - dx + nx, m - dy + ny);
    fl_vertex(c + dx + nx, m + dy + ny);
    fl_vertex(c + dx - nx, m + dy - ny);
    fl_vertex(c - dx - nx, m - dy - ny);
    fl_end_polygon();
  }
}

// Where everything goes, in design pixels (96 dpi) of the client area.
struct TBoxLayout {
  int Width = 0, Height = 0;
  int IconX = 0, IconY = 0;
  int TextX = 0, TextY = 0;
  int ButtonX = 0, ButtonY = 0, ButtonW = 0, ButtonH = 0;
};

// The system's arithmetic: the button is twice as high as a line and twice as wide as its
// caption, at least four lines' heights; icon and text sit side by side, each centred in a row
// 16 px higher than the taller of them; the box is as wide as the text (or the button with a
// third of its width either side) between the margins.
TBoxLayout LayOut(const std::vector<std::string>& lines, bool hasIcon,
                  const classic::TTextFont& font) {
  TBoxLayout box;
  const int margin = Margin;
  const int iconSize = hasIcon ? IconSize : 0;
  box.ButtonH = 2 * font.Height;
  box.ButtonW = 2 * std::max(TextWidth(font, "OK"), 2 * font.Height);
  const int buttonSpace = box.ButtonW / 3;
  int textWidth = 0;
  for (const std::string& line : lines) textWidth = std::max(textWidth, TextWidth(font, line));
  const int textHeight = static_cast<int>(lines.size()) * font.Height;
  box.TextX = hasIcon ? 2 * margin + iconSize : margin;
  const int fieldWidth = std::max(box.ButtonW + 2 * buttonSpace - box.TextX, textWidth);
  const int rowHeight = ContentPadding + std::max(iconSize, textHeight);
  box.Width = box.TextX + fieldWidth + margin;
  box.Height = BottomPadding + rowHeight + box.ButtonH;
  box.IconX = margin;
  box.IconY = (rowHeight - iconSize) / 2;
  box.TextY = (rowHeight - textHeight) / 2;
  box.ButtonX = (box.Width + 2 * FrameWidth - box.ButtonW) / 2;
  box.ButtonY = rowHeight;
  return box;
}

// What Ctrl+C puts on the clipboard: the box laid out as text, as the system's message box
// copies itself.
std::string CopiedText(const std::string& caption, const std::string& text) {
  const std::string rule(27, '-');
  return rule + "\n" + caption + "\n" + rule + "\n" + text + "\n" + rule + "\nOK   \n" + rule +
         "\n";
}

class TMessageWindow : public Fl_Double_Window {
 public:
  TMessageWindow(const TBoxLayout& layout, std::vector<std::string> lines, TBoxIcon icon,
                 std::string copied)
      : Fl_Double_Window(scale::Px(layout.Width), scale::Px(layout.Height)),
        FLines(std::move(lines)),
        FIcon(icon),
        FLayout(layout),
        FCopied(std::move(copied)) {}

  // Ctrl+C (or Ctrl+Insert) copies the box's caption, text and button to the clipboard.
  int handle(int event) override {
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_state(FL_CTRL) &&
        (Fl::event_key() == 'c' || Fl::event_key() == FL_Insert)) {
      Fl::copy(FCopied.c_str(), static_cast<int>(FCopied.size()), 1);
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }

 protected:
  void draw() override {
    scale::PaintEnlarged(0, 0, w(), h(), classic::ButtonFace(),
                         [this](int, int, int, int) { Paint(); });
    draw_children();
  }

 private:
  void Paint() const {
    fl_color(classic::ButtonFace());
    fl_rectf(0, 0, FLayout.Width, FLayout.Height);
    if (FIcon == TBoxIcon::Stop) DrawStopIcon(FLayout.IconX, FLayout.IconY);
    const classic::TTextFont font = classic::MessageTextFont();
    fl_font(font.Face, font.Size);
    fl_color(classic::WindowText());
    int baseline = FLayout.TextY + font.Ascent;
    for (const std::string& line : FLines) {
      fl_draw(line.c_str(), static_cast<int>(line.size()), FLayout.TextX, baseline);
      baseline += font.Height;
    }
  }

  std::vector<std::string> FLines;
  TBoxIcon FIcon;
  TBoxLayout FLayout;
  std::string FCopied;
};

// The box's size and place for the display's scale: the design layout times the factor,
// centred on the screen of the window it belongs to (owner, may be nullptr).
void Place(Fl_Window& window, Fl_Widget& ok, const TBoxLayout& layout, const Fl_Window* owner) {
  using scale::Px;
  int sx, sy, sw, sh;
  if (owner)
    Fl::screen_work_area(sx, sy, sw, sh, owner->x() + owner->w() / 2, owner->y() + owner->h() / 2);
  else
    Fl::screen_work_area(sx, sy, sw, sh, 0);
  const int width = Px(layout.Width), height = Px(layout.Height);
  window.size_range(width, height, width, height);
  window.resize(sx + (sw - width) / 2, sy + (sh - height) / 2, width, height);
  ok.resize(Px(layout.ButtonX), Px(layout.ButtonY), Px(layout.ButtonW), Px(layout.ButtonH));
  window.redraw();
}

void (*DialogWatcher)(const TOpenDialog* open) = nullptr;

// Tells the watcher of the box from when it is made until just before it goes.
class TWatchedDialog {
 public:
  explicit TWatchedDialog(const TOpenDialog& open) {
    if (DialogWatcher) DialogWatcher(&open);
  }
  TWatchedDialog(const TWatchedDialog&) = delete;
  TWatchedDialog& operator=(const TWatchedDialog&) = delete;
  ~TWatchedDialog() {
    if (DialogWatcher) DialogWatcher(nullptr);
  }
};

void Dismiss(Fl_Widget* widget, void*) {
  Fl_Window* window = widget->as_window() ? widget->as_window() : widget->window();
  if (window) window->hide();
}

}  // namespace

std::vector<std::string> WrapMessageText(const std::string& text, int maxWidth) {
  const classic::TTextFont font = classic::MessageTextFont();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    // Break at the last blank that keeps the line within the width; a word longer than the
    // whole width stays on a line of its own.
    while (TextWidth(font, paragraph) > maxWidth) {
      std::size_t cut = std::string::npos;
      for (std::size_t blank = paragraph.find(' '); blank != std::string::npos;
           blank = paragraph.find(' ', blank + 1)) {
        if (TextWidth(font, paragraph.substr(0, blank)) > maxWidth) break;
        cut = blank;
      }
      if (cut == std::string::npos || cut == 0) break;
      lines.push_back(paragraph.substr(0, cut));
      paragraph.erase(0, cut + 1);
    }
    lines.push_back(paragraph);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void RunMessageDialog(const std::string& caption, const std::string& text, TBoxIcon icon) {
  fl_open_display();
  // Placed against the program's window as it is before the box opens.
  Fl_Window* const owner = Fl::first_window();
  Fl_Widget_Tracker hadFocus(Fl::focus());
  const bool hasIcon = icon == TBoxIcon::Stop;
  std::vector<std::string> lines = WrapMessageText(text, WrapWidth);
  const TBoxLayout layout = LayOut(lines, hasIcon, classic::MessageTextFont());

  std::optional<TDetachedFromOpenGroup> detached(std::in_place);
  TMessageWindow window(layout, std::move(lines), icon, CopiedText(caption, text));
  TPushButton ok(0, 0, 1, 1, "OK");
  ok.UseMessageFont(true);
  ok.callback(Dismiss);
  window.end();
  window.resizable(nullptr);  // the button is placed by hand at every scale
  detached.reset();

  window.copy_label(caption.c_str());
  window.iconlabel(caption.c_str());
  window.xclass(caption.c_str());
  window.callback(Dismiss);
  window.set_modal();
  Place(window, ok, layout, owner);
  const scale::TScaleListener rescaled([&] { Place(window, ok, layout, owner); });
  ShowFramed(window, TWindowFrame::Dialog, owner);
  ok.take_focus();
  const TWatchedDialog watched({caption, text, icon, window, ok});
  while (window.shown()) Fl::wait();
  // The focus goes back where it was, as from the system's box: FLTK alone would leave it
  // nowhere when the window manager hands the owner the keyboard before the box is gone.
  if (hadFocus.exists() && hadFocus.widget()->visible_r()) hadFocus.widget()->take_focus();
}

void WatchMessageDialogs(void (*changed)(const TOpenDialog* open)) {
  DialogWatcher = changed;
}
