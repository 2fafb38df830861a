/*
 * Runs the dropped list as a borderless window that takes all input while it is open. Open() fixes
 * the row count, places the window, scrolls to the choice and takes the grab; events then reach
 * HandleEvent(), which works in design pixels. FTop is the first row shown, FHot the highlighted
 * item and FPressed the scrollbar part held down. The highlight becomes the owner's choice only
 * through FOwner.CloseUp(true). Closing runs through the owner, which calls Close() here to stop
 * the timer and release the grab.
 */
#include "fltk/classic/DropDownPopup.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/ListItems.h"
#include "fltk/classic/Scrollbar.h"

namespace {

constexpr int WheelLines = 3;

}  // namespace

using classic::LineThickness;
using classic::TScrollPart;

// The 1 x 1 size is a placeholder until Place(). end() stops later widgets from becoming children
// of this window, and the override and menu flags have to be set before it is first shown.
TDropDownList::TPopup::TPopup(TDropDownList& owner) : Fl_Double_Window(1, 1), FOwner(owner) {
  end();
  set_override();
  set_menu_window();
  box(FL_NO_BOX);
}

TDropDownList::TPopup::~TPopup() {
  // The timer and the grab both hold a bare pointer to this window, so both must go before it
  // does. The owner is not called, as it may be in its own destructor.
  StopRepeat();
  if (Fl::grab() == this) Fl::grab(nullptr);
}

// The order matters: Place() needs the rows and their height, and ScrollIntoView() needs the
// placed window. With 20 items, 8 rows and choice 12 it asks for top 12 - 8 + 1 = 5, showing items
// 5 to 12. An empty list still opens with one blank row.
void TDropDownList::TPopup::Open() {
  FRows = std::max(1, std::min(FOwner.FDropDownRows, FOwner.Count()));
  FRowHeight = FOwner.FItemHeight;
  Place();
  FHot = FOwner.FSelected;
  FTop = 0;
  ScrollIntoView(FHot);
  FPressed = TScrollPart::Nowhere;
  show();
  // The grab brings events from outside the window here too, which is how a click elsewhere closes
  // the list.
  Fl::grab(this);
}

void TDropDownList::TPopup::Place() {
  const int height = classic::Px(FRows * FRowHeight + 2 * LineThickness);
  Fl_Window* form = FOwner.window();
  const int rootX = (form ? form->x_root() : 0) + FOwner.x();
  const int rootY = (form ? form->y_root() : 0) + FOwner.y();
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, rootX + FOwner.w() / 2, rootY + FOwner.h() / 2);
  int top = rootY + FOwner.h();
  // Goes above the control only when it does not fit below and does fit above. In a work area from
  // 0 to 1000, a 20 px control at 950 with a 200 px list gives 970 + 200 > 1000, so the list
  // starts at 750.
  if (top + height > sy + sh && rootY - height >= sy) top = rootY - height;
  resize(rootX, top, FOwner.w(), height);
  redraw();
}

void TDropDownList::TPopup::Close() {
  StopRepeat();
  if (Fl::grab() == this) Fl::grab(nullptr);
  // Calls the base class, because this class's own hide() leads back to the owner's CloseUp().
  if (shown()) Fl_Double_Window::hide();
}

void TDropDownList::TPopup::hide() {
  // A hide from elsewhere goes through the owner, so that the drop button, focus and grab are put
  // right as well.
  FOwner.CloseUp(false);
}

int TDropDownList::TPopup::handle(int event) {
  try {
    return HandleEvent(event);
  } catch (...) {
    // An exception must not leave the list open with the grab held. When it comes from the
    // callback of a pick, the list is already closed and this does nothing.
    FOwner.CloseUp(false);
    return 1;
  }
}

void TDropDownList::TPopup::draw() {
  try {
    // The arguments can be ignored: the box starts at 0,0 both on the window itself and on the
    // canvas.
    classic::PaintEnlarged(0, 0, w(), h(), classic::WindowColor(),
                           [this](int, int, int, int) { DrawList(); });
  } catch (...) {
  }
}

bool TDropDownList::TPopup::HasScrollbar() const {
  return FOwner.Count() > FRows;
}
int TDropDownList::TPopup::ScrollbarWidth() const {
  return HasScrollbar() ? classic::ScrollButtonWidth : 0;
}
int TDropDownList::TPopup::DesignW() const {
  // The same whole division as in PaintEnlarged(), so layout and hit tests agree with the canvas
  // size.
  return w() / classic::Factor();
}
int TDropDownList::TPopup::DesignH() const {
  return h() / classic::Factor();
}
int TDropDownList::TPopup::InnerX() const {
  return LineThickness;
}
int TDropDownList::TPopup::InnerY() const {
  return LineThickness;
}
int TDropDownList::TPopup::InnerW() const {
  return DesignW() - 2 * LineThickness;
}
int TDropDownList::TPopup::InnerH() const {
  return DesignH() - 2 * LineThickness;
}
int TDropDownList::TPopup::ItemsW() const {
  return InnerW() - ScrollbarWidth();
}

classic::TScrollbarGeometry TDropDownList::TPopup::Bar() const {
  // Built anew on each call, so it follows the current item count and window size. Its coordinates
  // are design pixels, like LocalY().
  return {.Y = InnerY(),
          .Height = InnerH(),
          .ArrowSize = classic::ScrollButtonWidth,
          .MinThumb = 8,
          .Count = FOwner.Count(),
          .Rows = FRows};
}

void TDropDownList::TPopup::ScrollTo(int top) {
  top = Bar().Clamped(top);
  if (top == FTop) return;
  FTop = top;
  redraw();
}

// Scrolls no further than needed. With items 5 to 12 showing, index 14 gives top 7, index 3 gives
// top 3 and index 9 changes nothing.
void TDropDownList::TPopup::ScrollIntoView(int index) {
  if (index < 0) return;
  if (index < FTop)
    ScrollTo(index);
  else if (index >= FTop + FRows)
    ScrollTo(index - FRows + 1);
}

void TDropDownList::TPopup::SetHot(int index) {
  if (index == FHot) return;
  FHot = index;
  redraw();
}

bool TDropDownList::TPopup::Inside(int lx, int ly) const {
  return lx >= 0 && ly >= 0 && lx < DesignW() && ly < DesignH();
}

bool TDropDownList::TPopup::OnScrollbar(int lx) const {
  return HasScrollbar() && lx >= InnerX() + ItemsW();
}

TScrollPart TDropDownList::TPopup::PartUnderPointer() const {
  const int lx = LocalX(), ly = LocalY();
  if (!Inside(lx, ly) || !OnScrollbar(lx)) return TScrollPart::Nowhere;
  return Bar().PartAt(ly, FTop);
}

int TDropDownList::TPopup::ItemAt(int ly) const {
  // The clamp counts the frame lines as part of the nearest row. The blank row of an empty list
  // yields -1 below.
  const int row = std::clamp((ly - InnerY()) / FRowHeight, 0, FRows - 1);
  const int index = FTop + row;
  return index < FOwner.Count() ? index : -1;
}

namespace {

// Device pixels from the window's corner to design pixels, rounding towards minus infinity so
// that a pointer just left of or above the window is outside it.
int ToDesign(int device) {
  const int factor = classic::Factor();
  // At factor 2, device -1 becomes -1 and -3 becomes -2; plain division would turn -1 into 0,
  // which Inside() accepts.
  return device >= 0 ? device / factor : -((-device + factor - 1) / factor);
}

}  // namespace

int TDropDownList::TPopup::LocalX() const {
  // Root coordinates give the same result whichever window the event's own coordinates refer to.
  return ToDesign(Fl::event_x_root() - x_root());
}
int TDropDownList::TPopup::LocalY() const {
  return ToDesign(Fl::event_y_root() - y_root());
}

// Arrows and track repeat while the mouse button is held on them, like the platform's; the
// track only while the pointer stays on the part pressed.
void TDropDownList::TPopup::Step() {
  if (FPressed == TScrollPart::TrackUp || FPressed == TScrollPart::TrackDown) {
    // Paging ends once the thumb arrives under the pointer, since the part there is no longer the
    // track. The timer runs on, so paging resumes if the pointer returns to the pressed part.
    if (PartUnderPointer() != FPressed) return;
  }
  ScrollTo(Bar().Stepped(FPressed, FTop));
}

void TDropDownList::TPopup::OnRepeat(void* data) {
  auto* popup = static_cast<TPopup*>(data);
  popup->Step();
  // Rearms itself after every step until StopRepeat() removes it.
  Fl::repeat_timeout(classic::RepeatInterval, OnRepeat, data);
}

void TDropDownList::TPopup::StopRepeat() {
  Fl::remove_timeout(OnRepeat, this);
}

int TDropDownList::TPopup::HandleEvent(int event) {
  switch (event) {
    case FL_PUSH: {
      const int lx = LocalX(), ly = LocalY();
      FPressed = TScrollPart::Nowhere;
      if (!Inside(lx, ly)) {
        FOwner.CloseUp(false);
        return 1;
      }
      if (!OnScrollbar(lx)) {
        // A press only highlights; the pick waits for the release.
        SetHot(ItemAt(ly));
        return 1;
      }
      FPressed = Bar().PartAt(ly, FTop);
      if (FPressed == TScrollPart::Thumb) {
        // Remembers where on the thumb it was gripped, so it does not jump: pressed at 34 with the
        // thumb at 30, a drag to 50 puts its top at 46.
        FThumbGrabOffset = ly - Bar().ThumbY(FTop);
        return 1;
      }
      // The first step is immediate and reads FPressed, set above; the timer adds the later ones.
      Step();
      redraw();
      Fl::add_timeout(classic::FirstRepeatDelay, OnRepeat, this);
      return 1;
    }
    case FL_MOVE:
    case FL_DRAG: {
      const int lx = LocalX(), ly = LocalY();
      if (FPressed == TScrollPart::Thumb) {
        // No Inside() test here: a held thumb follows the pointer even outside the window.
        ScrollTo(Bar().TopForThumbAt(ly - FThumbGrabOffset, FTop));
      } else if (FPressed == TScrollPart::Nowhere && Inside(lx, ly) && !OnScrollbar(lx)) {
        SetHot(ItemAt(ly));
      }
      return 1;
    }
    case FL_RELEASE: {
      // Kept before it is cleared, so that a scrollbar drag released over an item does not pick
      // that item.
      const TScrollPart pressed = FPressed;
      FPressed = TScrollPart::Nowhere;
      StopRepeat();
      FOwner.ReleaseDropButton();
      redraw();
      // A press on the control that dropped the list may end on an item: that picks it,
      // just as a click inside the list does.
      const int lx = LocalX(), ly = LocalY();
      if (pressed == TScrollPart::Nowhere && Inside(lx, ly) && !OnScrollbar(lx) &&
          ItemAt(ly) >= 0) {
        SetHot(ItemAt(ly));
        // Comes last, as it may run the owner's callback.
        FOwner.CloseUp(true);
      }
      return 1;
    }
    case FL_MOUSEWHEEL:
      // Only the sign of the wheel movement counts, not its size.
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

int TDropDownList::TPopup::HandleKey() {
  const int key = Fl::event_key();
  if (key == FL_Escape) {
    FOwner.CloseUp(false);
    return 1;
  }
  if (key == FL_Enter || key == FL_KP_Enter || key == FL_Tab || classic::IsDropKey()) {
    // With nothing highlighted these keys just close the list.
    FOwner.CloseUp(FHot >= 0);
    return 1;
  }
  // Moves from the highlight, not from the owner's choice, which stays untouched so that Esc can
  // keep it.
  int target = classic::NavigatedIndex(FHot, key, FOwner.Count(), FRows - 1 > 0 ? FRows - 1 : 1);
  if (target == classic::NotANavigationKey && !Fl::event_state(FL_ALT | FL_CTRL | FL_META)) {
    if (const char typed = classic::TypedChar()) target = FOwner.FindByFirstChar(typed, FHot);
  }
  if (target >= 0) {
    SetHot(target);
    ScrollIntoView(target);
  }
  return 1;  // while open, no key reaches the form behind
}

void TDropDownList::TPopup::DrawList() {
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
    // Reached by an empty list, whose one row has no item.
    if (index >= FOwner.Count()) break;
    const int itemY = InnerY() + row * FRowHeight;
    if (index == FHot) {
      fl_color(classic::Highlight());
      fl_rectf(InnerX(), itemY, ItemsW(), FRowHeight);
      fl_color(classic::HighlightText());
    } else {
      fl_color(classic::WindowText());
    }
    classic::DrawItemText(FOwner.FItems[index], InnerX(), itemY, ItemsW(), FRowHeight);
  }
  if (HasScrollbar()) {
    classic::DrawScrollbar(InnerX() + ItemsW(), ScrollbarWidth(), Bar(), FTop, FPressed);
  }
}
