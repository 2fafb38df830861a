/*
 * Runs the open list as a separate window that holds the grab, so mouse and key events arrive here
 * until it closes. HandleEvent() converts the pointer to design pixels, then moves the highlight
 * (FHot), scrolls (FTop) or asks the owner to close. Closing goes out through FCloseUp, and the
 * owner answers by calling Close(), which releases the timer and the grab. FPressed remembers
 * where a press began, and so decides what later drags, timer ticks and the release mean.
 */
#include "fltk/classic/DropDownPopup.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "fltk/DisplayScale.h"
#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/ListItems.h"
#include "fltk/classic/Scrollbar.h"

namespace {

constexpr int WheelLines = 3;

}  // namespace

using classic::LineThickness;
using classic::TScrollPart;

TDropDownPopup::TDropDownPopup(const Fl_Widget& anchor, const std::vector<std::string>& items,
                               std::function<void(bool pick)> closeUp,
                               std::function<void()> buttonReleased)
    : Fl_Double_Window(1, 1),
      FAnchor(anchor),
      FItems(items),
      FCloseUp(std::move(closeUp)),
      FButtonReleased(std::move(buttonReleased)) {
  // A new Fl_Window makes itself the current group; without end(), widgets created later would
  // become its children. The 1 by 1 size lasts until Place() sets the real one.
  end();
  set_override();
  set_menu_window();
  box(FL_NO_BOX);
}

// The pending timeout carries a raw pointer to this window, and FLTK would keep sending events to
// a grab window that no longer exists.
TDropDownPopup::~TDropDownPopup() {
  StopRepeat();
  if (Fl::grab() == this) Fl::grab(nullptr);
}

void TDropDownPopup::Open(int rows, int rowHeight, int selected) {
  // Never more rows than items, and at least one, so an empty list opens with a single blank row.
  // This and the row height come before Place(), which computes the window's height from them.
  FRows = std::max(1, std::min(rows, Count()));
  FRowHeight = rowHeight;
  Place();
  FHot = selected;
  FTop = 0;
  ScrollIntoView(FHot);
  FPressed = TScrollPart::Nowhere;
  show();
  Fl::grab(this);
}

void TDropDownPopup::Place() {
  const int height = scale::Px(FRows * FRowHeight + 2 * LineThickness);
  const Fl_Window* form = FAnchor.window();
  const int rootX = (form ? form->x_root() : 0) + FAnchor.x();
  const int rootY = (form ? form->y_root() : 0) + FAnchor.y();
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, rootX + FAnchor.w() / 2, rootY + FAnchor.h() / 2);
  int top = rootY + FAnchor.h();
  // Goes above only if the list overruns the work area below and fits above; otherwise it stays
  // below, even if cut off. At scale 1, eight 13-pixel rows need 106 pixels: under a control at y
  // 700, 21 high, on a work area ending at 768, 721 + 106 is too far, so top becomes 594.
  if (top + height > sy + sh && rootY - height >= sy) top = rootY - height;
  resize(rootX, top, FAnchor.w(), height);
  redraw();
}

void TDropDownPopup::Close() {
  StopRepeat();
  if (Fl::grab() == this) Fl::grab(nullptr);
  // Calls the base class directly, because this class's hide() would go back to the owner through
  // FCloseUp.
  if (shown()) Fl_Double_Window::hide();
}

// Sent through the owner, so that its button state and focus are restored along with the grab.
void TDropDownPopup::hide() {
  FCloseUp(false);
}

// An exception closes the list without a pick, so the grab is not left behind, and it does not
// travel on through FLTK's event loop.
int TDropDownPopup::handle(int event) {
  try {
    return HandleEvent(event);
  } catch (...) {
    FCloseUp(false);
    return 1;
  }
}

void TDropDownPopup::draw() {
  scale::PaintEnlarged(0, 0, w(), h(), classic::WindowColor(),
                       [this](int, int, int, int) { DrawList(); });
}

bool TDropDownPopup::HasScrollbar() const {
  return Count() > FRows;
}
int TDropDownPopup::ScrollbarWidth() const {
  return HasScrollbar() ? classic::ScrollButtonWidth : 0;
}
int TDropDownPopup::DesignW() const {
  return w() / scale::Factor();
}
int TDropDownPopup::DesignH() const {
  return h() / scale::Factor();
}
int TDropDownPopup::InnerX() const {
  return LineThickness;
}
int TDropDownPopup::InnerY() const {
  return LineThickness;
}
int TDropDownPopup::InnerW() const {
  return DesignW() - 2 * LineThickness;
}
int TDropDownPopup::InnerH() const {
  return DesignH() - 2 * LineThickness;
}
int TDropDownPopup::ItemsW() const {
  return InnerW() - ScrollbarWidth();
}

classic::TScrollbarGeometry TDropDownPopup::Bar() const {
  return {.Y = InnerY(),
          .Height = InnerH(),
          .ArrowSize = classic::ScrollButtonWidth,
          .MinThumb = 8,
          .Count = Count(),
          .Rows = FRows};
}

void TDropDownPopup::ScrollTo(int top) {
  top = Bar().Clamped(top);
  if (top == FTop) return;
  FTop = top;
  redraw();
}

// Scrolls no further than needed. With 8 rows and FTop at 0, index 10 asks for top 3, which puts
// it in the last row.
void TDropDownPopup::ScrollIntoView(int index) {
  if (index < 0) return;
  if (index < FTop)
    ScrollTo(index);
  else if (index >= FTop + FRows)
    ScrollTo(index - FRows + 1);
}

void TDropDownPopup::SetHot(int index) {
  if (index == FHot) return;
  FHot = index;
  redraw();
}

bool TDropDownPopup::Inside(int lx, int ly) const {
  return lx >= 0 && ly >= 0 && lx < DesignW() && ly < DesignH();
}

bool TDropDownPopup::OnScrollbar(int lx) const {
  return HasScrollbar() && lx >= InnerX() + ItemsW();
}

TScrollPart TDropDownPopup::PartUnderPointer() const {
  const int lx = LocalX(), ly = LocalY();
  if (!Inside(lx, ly) || !OnScrollbar(lx)) return TScrollPart::Nowhere;
  return Bar().PartAt(ly, FTop);
}

int TDropDownPopup::ItemAt(int ly) const {
  // The clamp gives the border pixels to the first or last row. With 13-pixel rows and FTop at 3,
  // ly = 30 gives row 29 / 13 = 2, so item 5. The result is -1 for a row with no item.
  const int row = std::clamp((ly - InnerY()) / FRowHeight, 0, FRows - 1);
  const int index = FTop + row;
  return index < Count() ? index : -1;
}

namespace {

// Device pixels from the window's corner to design pixels, rounding towards minus infinity so
// that a pointer just left of or above the window is outside it.
int ToDesign(int device) {
  // At factor 2, device -1 becomes -1; plain division would give 0 and count as inside.
  const int factor = scale::Factor();
  return device >= 0 ? device / factor : -((-device + factor - 1) / factor);
}

}  // namespace

// Root coordinates are used because they do not depend on which window the event was reported for,
// which matters under a grab.
int TDropDownPopup::LocalX() const {
  return ToDesign(Fl::event_x_root() - x_root());
}
int TDropDownPopup::LocalY() const {
  return ToDesign(Fl::event_y_root() - y_root());
}

// Arrows and track repeat while the mouse button is held on them, like the platform's; the
// track only while the pointer stays on the part pressed.
void TDropDownPopup::Step() {
  if (FPressed == TScrollPart::TrackUp || FPressed == TScrollPart::TrackDown) {
    // Paging pauses once the thumb arrives under the pointer. The timer keeps running, so it
    // resumes if the pointer returns to the pressed part of the track.
    if (PartUnderPointer() != FPressed) return;
  }
  ScrollTo(Bar().Stepped(FPressed, FTop));
}

void TDropDownPopup::OnRepeat(void* data) {
  auto* popup = static_cast<TDropDownPopup*>(data);
  popup->Step();
  Fl::repeat_timeout(classic::RepeatInterval, OnRepeat, data);
}

void TDropDownPopup::StopRepeat() {
  Fl::remove_timeout(OnRepeat, this);
}

int TDropDownPopup::HandleEvent(int event) {
  switch (event) {
    case FL_PUSH: {
      const int lx = LocalX(), ly = LocalY();
      FPressed = TScrollPart::Nowhere;
      if (!Inside(lx, ly)) {
        FCloseUp(false);
        return 1;
      }
      if (!OnScrollbar(lx)) {
        // A press on an item only highlights it; the pick waits for the release.
        SetHot(ItemAt(ly));
        return 1;
      }
      FPressed = Bar().PartAt(ly, FTop);
      if (FPressed == TScrollPart::Thumb) {
        // Keeps the thumb from jumping to the pointer. Pressed at 25 with the thumb at 20, the
        // offset is 5, so a drag to 40 asks for a thumb at 35.
        FThumbGrabOffset = ly - Bar().ThumbY(FTop);
        return 1;
      }
      // The first step comes at once, and the repeats follow after the longer first delay.
      Step();
      redraw();
      Fl::add_timeout(classic::FirstRepeatDelay, OnRepeat, this);
      return 1;
    }
    case FL_MOVE:
    case FL_DRAG: {
      const int lx = LocalX(), ly = LocalY();
      if (FPressed == TScrollPart::Thumb) {
        ScrollTo(Bar().TopForThumbAt(ly - FThumbGrabOffset, FTop));
      } else if (FPressed == TScrollPart::Nowhere && Inside(lx, ly) && !OnScrollbar(lx)) {
        SetHot(ItemAt(ly));
      }
      return 1;
    }
    case FL_RELEASE: {
      // Copied before the reset, so that a release ending a scrollbar press cannot pick an item
      // even if the pointer has moved over one.
      const TScrollPart pressed = FPressed;
      FPressed = TScrollPart::Nowhere;
      StopRepeat();
      FButtonReleased();
      redraw();
      // A press on the control that dropped the list may end on an item: that picks it,
      // just as a click inside the list does.
      const int lx = LocalX(), ly = LocalY();
      if (pressed == TScrollPart::Nowhere && Inside(lx, ly) && !OnScrollbar(lx) &&
          ItemAt(ly) >= 0) {
        // The highlight is set first because the owner reads HotIndex() to learn what was picked.
        // Releasing over the control itself is outside this window, so a plain click there leaves
        // the list open.
        SetHot(ItemAt(ly));
        FCloseUp(true);
      }
      return 1;
    }
    case FL_MOUSEWHEEL:
      // Three rows per wheel event whatever its size; purely horizontal scrolling is ignored.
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

int TDropDownPopup::HandleKey() {
  const int key = Fl::event_key();
  if (key == FL_Escape) {
    FCloseUp(false);
    return 1;
  }
  if (key == FL_Enter || key == FL_KP_Enter || key == FL_Tab || classic::IsDropKey()) {
    // With nothing highlighted the list closes without a pick. Tab picks just as Enter does.
    FCloseUp(FHot >= 0);
    return 1;
  }
  int target = classic::NavigatedIndex(FHot, key, Count(), FRows - 1 > 0 ? FRows - 1 : 1);
  if (target == classic::NotANavigationKey && !Fl::event_state(FL_ALT | FL_CTRL | FL_META)) {
    if (const char typed = classic::TypedChar())
      target = classic::FindByFirstChar(FItems, typed, FHot);
  }
  // Both an unrelated key and a letter without a match leave target negative, and the highlight
  // stays.
  if (target >= 0) {
    SetHot(target);
    ScrollIntoView(target);
  }
  return 1;  // while open, no key reaches the form behind
}

void TDropDownPopup::DrawList() {
  constexpr int t = LineThickness;
  const int w = DesignW(), h = DesignH();
  fl_color(classic::WindowFrame());
  fl_rectf(0, 0, w, t);
  fl_rectf(0, h - t, w, t);
  fl_rectf(0, 0, t, h);
  fl_rectf(w - t, 0, t, h);
  fl_color(classic::WindowColor());
  fl_rectf(InnerX(), InnerY(), ItemsW(), InnerH());
  for (int row = 0; row < FRows; ++row) {
    const int index = FTop + row;
    // Reached when the list is empty, leaving its one row as plain background.
    if (index >= Count()) break;
    const int itemY = InnerY() + row * FRowHeight;
    if (index == FHot) {
      fl_color(classic::Highlight());
      fl_rectf(InnerX(), itemY, ItemsW(), FRowHeight);
      fl_color(classic::HighlightText());
    } else {
      fl_color(classic::WindowText());
    }
    classic::DrawItemText(FItems[index], InnerX(), itemY, ItemsW(), FRowHeight);
  }
  if (HasScrollbar()) {
    classic::DrawScrollbar(InnerX() + ItemsW(), ScrollbarWidth(), Bar(), FTop, FPressed);
  }
}
