#include "fltk/classic/DropDownList.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

#include "fltk/classic/ClassicLook.h"
#include "fltk/DetachedFromOpenGroup.h"

namespace {

constexpr int NoKey = -2;
constexpr int ScrollbarLogicalWidth = 16;
constexpr int WheelLines = 3;
constexpr double FirstRepeatDelay = 0.4;
constexpr double RepeatInterval = 0.05;

int Thickness() {
  return std::max(1, classic::Px(1));
}

// Where a navigation key moves the choice from `current`; NoKey for other keys.
int NavigatedIndex(int current, int key, int count, int page) {
  if (count == 0) return NoKey;
  int target;
  switch (key) {
    case FL_Up:
    case FL_Left: target = current < 0 ? 0 : current - 1; break;
    case FL_Down:
    case FL_Right: target = current + 1; break;
    case FL_Page_Up: target = current < 0 ? 0 : current - page; break;
    case FL_Page_Down: target = current < 0 ? 0 : current + page; break;
    case FL_Home: target = 0; break;
    case FL_End: target = count - 1; break;
    default: return NoKey;
  }
  return std::clamp(target, 0, count - 1);
}

char TypedChar() {
  const char* text = Fl::event_text();
  if (Fl::event_length() == 1 && std::isprint(static_cast<unsigned char>(text[0]))) return text[0];
  return 0;
}

bool IsDropKey() {
  const int key = Fl::event_key();
  return key == FL_F + 4 || (Fl::event_state(FL_ALT) && (key == FL_Down || key == FL_Up));
}

void DrawItemText(const std::string& text, int x, int y, int w, int h) {
  const classic::TTextFont font = classic::UiTextFont();
  fl_font(font.Face, font.Size);
  fl_push_clip(x, y, w, h);
  const int baseline = y + (h - font.Height) / 2 + font.Ascent;
  fl_draw(text.c_str(), static_cast<int>(text.size()), x + std::max(1, classic::Px(1)), baseline);
  fl_pop_clip();
}

}  // namespace

// The dropped list: an override-redirect window of its own, so it may reach outside the
// form, holding the grab so that a click anywhere else closes it.
class TDropDownList::TPopup : public Fl_Double_Window {
 public:
  explicit TPopup(TDropDownList& owner) : Fl_Double_Window(1, 1), FOwner(owner) {
    end();
    set_override();
    set_menu_window();
    box(FL_NO_BOX);
  }
  ~TPopup() override {
    StopRepeat();
    if (Fl::grab() == this) Fl::grab(nullptr);
  }

  void Open() {
    const int t = Thickness();
    FRows = std::max(1, std::min(FOwner.FDropDownRows, FOwner.Count()));
    FRowHeight = std::max(1, classic::Px(FOwner.FItemHeightLogical));
    const int height = FRows * FRowHeight + 2 * t;
    Fl_Window* form = FOwner.window();
    const int rootX = (form ? form->x_root() : 0) + FOwner.x();
    const int rootY = (form ? form->y_root() : 0) + FOwner.y();
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh, rootX + FOwner.w() / 2, rootY + FOwner.h() / 2);
    int top = rootY + FOwner.h();
    if (top + height > sy + sh && rootY - height >= sy) top = rootY - height;
    resize(rootX, top, FOwner.w(), height);
    FHot = FOwner.FSelected;
    FTop = 0;
    ScrollIntoView(FHot);
    FPressedPart = TPart::Nowhere;
    show();
    Fl::grab(this);
  }

  void Close() {
    StopRepeat();
    if (Fl::grab() == this) Fl::grab(nullptr);
    if (shown()) Fl_Double_Window::hide();
  }

  // The window manager cannot close an override-redirect window, but FLTK can hide it when
  // the program ends; the grab must never outlive it.
  void hide() override { FOwner.CloseUp(false); }

  int HotIndex() const { return FHot; }

  int handle(int event) override {
    try {
      return HandleEvent(event);
    } catch (...) {
      FOwner.CloseUp(false);
      return 1;
    }
  }

 protected:
  void draw() override {
    try {
      DrawList();
    } catch (...) {
    }
  }

 private:
  enum class TPart { Nowhere, Items, ArrowUp, ArrowDown, TrackUp, TrackDown, Thumb, Outside };

  bool HasScrollbar() const { return FOwner.Count() > FRows; }
  int MaxTop() const { return std::max(0, FOwner.Count() - FRows); }
  int ScrollbarWidth() const { return HasScrollbar() ? classic::Px(ScrollbarLogicalWidth) : 0; }
  int InnerX() const { return Thickness(); }
  int InnerY() const { return Thickness(); }
  int InnerW() const { return w() - 2 * Thickness(); }
  int InnerH() const { return h() - 2 * Thickness(); }
  int ItemsW() const { return InnerW() - ScrollbarWidth(); }
  int ArrowH() const { return std::min(classic::Px(ScrollbarLogicalWidth), InnerH() / 2); }
  int TrackY() const { return InnerY() + ArrowH(); }
  int TrackH() const { return InnerH() - 2 * ArrowH(); }
  int ThumbH() const {
    const int minimum = std::min(TrackH(), classic::Px(8));
    return std::max(minimum, TrackH() * FRows / std::max(1, FOwner.Count()));
  }
  int ThumbY() const {
    const int room = TrackH() - ThumbH();
    return TrackY() + (MaxTop() == 0 ? 0 : room * FTop / MaxTop());
  }

  void ScrollTo(int top) {
    top = std::clamp(top, 0, MaxTop());
    if (top == FTop) return;
    FTop = top;
    redraw();
  }
  void ScrollIntoView(int index) {
    if (index < 0) return;
    if (index < FTop)
      ScrollTo(index);
    else if (index >= FTop + FRows)
      ScrollTo(index - FRows + 1);
  }
  void SetHot(int index) {
    if (index == FHot) return;
    FHot = index;
    redraw();
  }

  TPart PartAt(int lx, int ly) const {
    if (lx < 0 || ly < 0 || lx >= w() || ly >= h()) return TPart::Outside;
    if (lx < InnerX() + ItemsW() || !HasScrollbar()) return TPart::Items;
    if (ly < TrackY()) return TPart::ArrowUp;
    if (ly >= TrackY() + TrackH()) return TPart::ArrowDown;
    if (ly < ThumbY()) return TPart::TrackUp;
    if (ly >= ThumbY() + ThumbH()) return TPart::TrackDown;
    return TPart::Thumb;
  }
  int ItemAt(int ly) const {
    const int row = std::clamp((ly - InnerY()) / FRowHeight, 0, FRows - 1);
    const int index = FTop + row;
    return index < FOwner.Count() ? index : -1;
  }
  int LocalX() const { return Fl::event_x_root() - x_root(); }
  int LocalY() const { return Fl::event_y_root() - y_root(); }

  // Arrows and track repeat while the mouse button is held on them, like the platform's.
  void Step() {
    switch (FPressedPart) {
      case TPart::ArrowUp: ScrollTo(FTop - 1); break;
      case TPart::ArrowDown: ScrollTo(FTop + 1); break;
      case TPart::TrackUp:
        if (PartAt(LocalX(), LocalY()) == TPart::TrackUp) ScrollTo(FTop - (FRows - 1));
        break;
      case TPart::TrackDown:
        if (PartAt(LocalX(), LocalY()) == TPart::TrackDown) ScrollTo(FTop + (FRows - 1));
        break;
      default: break;
    }
  }
  static void OnRepeat(void* data) {
    auto* popup = static_cast<TPopup*>(data);
    popup->Step();
    Fl::repeat_timeout(RepeatInterval, OnRepeat, data);
  }
  void StopRepeat() { Fl::remove_timeout(OnRepeat, this); }

  int HandleEvent(int event) {
    switch (event) {
      case FL_PUSH: {
        const int lx = LocalX(), ly = LocalY();
        FPressedPart = PartAt(lx, ly);
        switch (FPressedPart) {
          case TPart::Outside: FOwner.CloseUp(false); return 1;
          case TPart::Items: SetHot(ItemAt(ly)); return 1;
          case TPart::Thumb: FThumbGrabOffset = ly - ThumbY(); return 1;
          default:
            Step();
            redraw();
            Fl::add_timeout(FirstRepeatDelay, OnRepeat, this);
            return 1;
        }
      }
      case FL_MOVE:
      case FL_DRAG: {
        const int lx = LocalX(), ly = LocalY();
        if (FPressedPart == TPart::Thumb) {
          const int room = TrackH() - ThumbH();
          if (room > 0) {
            const int offset = ly - FThumbGrabOffset - TrackY();
            ScrollTo((offset * MaxTop() + room / 2) / room);
          }
        } else if ((FPressedPart == TPart::Nowhere || FPressedPart == TPart::Items) &&
                   PartAt(lx, ly) == TPart::Items) {
          SetHot(ItemAt(ly));
        }
        return 1;
      }
      case FL_RELEASE: {
        const TPart pressed = FPressedPart;
        FPressedPart = TPart::Nowhere;
        StopRepeat();
        FOwner.ReleaseDropButton();
        redraw();
        // A press on the control that dropped the list may end on an item: that picks it,
        // just as a click inside the list does.
        const int lx = LocalX(), ly = LocalY();
        if ((pressed == TPart::Nowhere || pressed == TPart::Items) &&
            PartAt(lx, ly) == TPart::Items && ItemAt(ly) >= 0) {
          SetHot(ItemAt(ly));
          FOwner.CloseUp(true);
        }
        return 1;
      }
      case FL_MOUSEWHEEL:
        if (Fl::event_dy()) ScrollTo(FTop + (Fl::event_dy() > 0 ? WheelLines : -WheelLines));
        return 1;
      case FL_KEYBOARD: return HandleKey();
      case FL_KEYUP:
      case FL_SHORTCUT:
      case FL_FOCUS:
      case FL_UNFOCUS:
      case FL_ENTER:
      case FL_LEAVE: return 1;
      default: return Fl_Double_Window::handle(event);
    }
  }

  int HandleKey() {
    const int key = Fl::event_key();
    if (key == FL_Escape) {
      FOwner.CloseUp(false);
      return 1;
    }
    if (key == FL_Enter || key == FL_KP_Enter || key == FL_Tab || IsDropKey()) {
      FOwner.CloseUp(FHot >= 0);
      return 1;
    }
    int target = NavigatedIndex(FHot, key, FOwner.Count(), FRows - 1 > 0 ? FRows - 1 : 1);
    if (target == NoKey && !Fl::event_state(FL_ALT | FL_CTRL | FL_META)) {
      if (const char typed = TypedChar()) target = FOwner.FindByFirstChar(typed, FHot);
    }
    if (target >= 0) {
      SetHot(target);
      ScrollIntoView(target);
    }
    return 1;  // while open, no key reaches the form behind
  }

  void DrawList() {
    const int t = Thickness();
    fl_color(classic::WindowFrame());
    fl_rectf(0, 0, w(), t);
    fl_rectf(0, h() - t, w(), t);
    fl_rectf(0, 0, t, h());
    fl_rectf(w() - t, 0, t, h());
    fl_color(classic::WindowColor());
    fl_rectf(InnerX(), InnerY(), ItemsW(), InnerH());
    for (int row = 0; row < FRows; ++row) {
      const int index = FTop + row;
      if (index >= FOwner.Count()) break;
      const int itemY = InnerY() + row * FRowHeight;
      if (index == FHot) {
        fl_color(classic::Highlight());
        fl_rectf(InnerX(), itemY, ItemsW(), FRowHeight);
        fl_color(classic::HighlightText());
      } else {
        fl_color(classic::WindowText());
      }
      DrawItemText(FOwner.FItems[index], InnerX(), itemY, ItemsW(), FRowHeight);
    }
    if (HasScrollbar()) DrawScrollbar();
  }

  void DrawScrollbar() {
    const int sx = InnerX() + ItemsW(), sw = ScrollbarWidth();
    const bool upPressed = FPressedPart == TPart::ArrowUp;
    const bool downPressed = FPressedPart == TPart::ArrowDown;
    const int shift = Thickness();
    classic::DrawScrollButtonFrame(sx, InnerY(), sw, ArrowH(), upPressed);
    classic::DrawArrow(sx + (upPressed ? shift : 0), InnerY() + (upPressed ? shift : 0), sw,
                       ArrowH(), classic::TArrow::Up, classic::WindowText());
    const int downY = TrackY() + TrackH();
    classic::DrawScrollButtonFrame(sx, downY, sw, ArrowH(), downPressed);
    classic::DrawArrow(sx + (downPressed ? shift : 0), downY + (downPressed ? shift : 0), sw,
                       ArrowH(), classic::TArrow::Down, classic::WindowText());
    // The track is the classic 50% dither of white and the face colour, its pattern anchored at
    // the list window's corner: white where the coordinates add up to an odd number.
    fl_color(classic::ButtonFace());
    fl_rectf(sx, TrackY(), sw, TrackH());
    fl_color(classic::ButtonHighlight());
    for (int y = TrackY(); y < TrackY() + TrackH(); ++y)
      for (int x = sx + (sx + y + 1) % 2; x < sx + sw; x += 2) fl_point(x, y);
    const bool trackUp = FPressedPart == TPart::TrackUp,
               trackDown = FPressedPart == TPart::TrackDown;
    if (trackUp || trackDown) {
      fl_color(classic::DarkShadow());
      if (trackUp)
        fl_rectf(sx, TrackY(), sw, ThumbY() - TrackY());
      else
        fl_rectf(sx, ThumbY() + ThumbH(), sw, TrackY() + TrackH() - ThumbY() - ThumbH());
    }
    if (TrackH() > 0) classic::DrawScrollButtonFrame(sx, ThumbY(), sw, ThumbH(), false);
  }

  TDropDownList& FOwner;
  int FRows = 1;
  int FRowHeight = 13;
  int FTop = 0;
  int FHot = -1;
  TPart FPressedPart = TPart::Nowhere;
  int FThumbGrabOffset = 0;
};

TDropDownList::TDropDownList(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  box(FL_NO_BOX);
  color(classic::WindowColor());
  visible_focus(1);
}

TDropDownList::~TDropDownList() {
  FPopup.reset();
}

void TDropDownList::Add(const std::string& item) {
  FItems.push_back(item);
  redraw();
}

void TDropDownList::Clear() {
  CloseUp(false);
  FItems.clear();
  FSelected = -1;
  redraw();
}

void TDropDownList::ItemIndex(int index) {
  FSelected = index >= 0 && index < Count() ? index : -1;
  redraw();
}

std::string TDropDownList::Text() const {
  return FSelected >= 0 ? FItems[FSelected] : std::string();
}

void TDropDownList::ItemHeight(int logicalPx) {
  FItemHeightLogical = std::max(1, logicalPx);
}
void TDropDownList::DropDownCount(int rows) {
  FDropDownRows = std::max(1, rows);
}

bool TDropDownList::DroppedDown() const {
  return FPopup && FPopup->shown();
}

void TDropDownList::DropDown() {
  if (DroppedDown() || !window() || !window()->shown()) return;
  if (!FPopup) {
    const TDetachedFromOpenGroup detached;  // a top-level window, not a child of the form
    FPopup = std::make_unique<TPopup>(*this);
  }
  FPopup->Open();
  redraw();
}

void TDropDownList::CloseUp(bool pick) {
  if (!DroppedDown()) return;
  const int hot = FPopup->HotIndex();
  FPopup->Close();
  FDropButtonDown = false;
  redraw();
  if (Fl::focus() != this && visible_r()) take_focus();
  if (pick && hot >= 0) ChooseByUser(hot);  // last: the callback may do anything
}

void TDropDownList::hide() {
  CloseUp(false);
  Fl_Widget::hide();
}

void TDropDownList::ReleaseDropButton() {
  if (!FDropButtonDown) return;
  FDropButtonDown = false;
  redraw();
}

void TDropDownList::ChooseByUser(int index) {
  if (index < 0 || index >= Count() || index == FSelected) return;
  FSelected = index;
  redraw();
  do_callback();
}

int TDropDownList::FindByFirstChar(char typed, int from) const {
  const int lowered = std::tolower(static_cast<unsigned char>(typed));
  for (int step = 1; step <= Count(); ++step) {
    const int index = ((from < 0 ? -1 : from) + step) % Count();
    const std::string& item = FItems[index];
    if (!item.empty() && std::tolower(static_cast<unsigned char>(item[0])) == lowered) return index;
  }
  return -1;
}

int TDropDownList::PageRows() const {
  return std::max(1, FDropDownRows - 1);
}

int TDropDownList::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS: redraw(); return 1;
    case FL_ENTER:
    case FL_LEAVE: return 1;
    case FL_PUSH:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      take_focus();
      FDropButtonDown = true;
      DropDown();
      if (!DroppedDown()) FDropButtonDown = false;
      redraw();
      return 1;
    case FL_RELEASE: ReleaseDropButton(); return 1;
    case FL_KEYBOARD: {
      if (IsDropKey()) {
        DropDown();
        return 1;
      }
      if (Fl::event_state(FL_ALT | FL_CTRL | FL_META)) return 0;
      int target = NavigatedIndex(FSelected, Fl::event_key(), Count(), PageRows());
      if (target == NoKey) {
        const char typed = TypedChar();
        if (!typed) return 0;
        target = FindByFirstChar(typed, FSelected);
        if (target < 0) return 1;
      }
      ChooseByUser(target);
      return 1;
    }
    case FL_HIDE:
    case FL_DEACTIVATE: CloseUp(false); return Fl_Widget::handle(event);
    default: return Fl_Widget::handle(event);
  }
}

void TDropDownList::draw() {
  try {
    const int t = Thickness();
    classic::DrawSunkenFrame(x(), y(), w(), h());
    const int ix = x() + 2 * t, iy = y() + 2 * t, iw = w() - 4 * t, ih = h() - 4 * t;
    const int buttonW = std::min(iw, classic::Px(ScrollbarLogicalWidth));
    const int fieldW = iw - buttonW;
    fl_color(active_r() ? classic::WindowColor() : classic::ButtonFace());
    fl_rectf(ix, iy, fieldW, ih);
    const int sx = ix + t, sy = iy + t, sw = fieldW - 2 * t, sh = ih - 2 * t;
    // While its list is open the field shows the choice plain, as the classic control does.
    const bool focused = Fl::focus() == this && active_r() && !DroppedDown();
    if (focused) {
      fl_color(classic::Highlight());
      fl_rectf(sx, sy, sw, sh);
    }
    if (FSelected >= 0) {
      fl_color(!active_r() ? classic::GrayText()
               : focused   ? classic::HighlightText()
                           : classic::WindowText());
      DrawItemText(FItems[FSelected], sx, sy, sw, sh);
    }
    if (focused) classic::DrawFocusRect(sx, sy, sw, sh, classic::Highlight());
    const int bx = ix + fieldW;
    classic::DrawScrollButtonFrame(bx, iy, buttonW, ih, FDropButtonDown);
    const int shift = FDropButtonDown ? t : 0;
    classic::DrawArrow(bx + shift, iy + shift, buttonW, ih, classic::TArrow::Down,
                       active_r() ? classic::WindowText() : classic::GrayText());
  } catch (...) {
    // Nothing here throws in practice; a stale picture beats a dead event loop.
  }
}
