/*
 * Holds the items and the chosen index of a closed drop-down, draws its field and button, and
 * turns keys and clicks into choices. The popup window is built on the first DropDown() and kept
 * for later openings. It reports back through two callbacks, one ending in CloseUp() and one in
 * ReleaseDropButton(). Choices made by key or from the list meet in ChooseByUser(), which runs the
 * widget's callback when the index really changes.
 */
#include "fltk/classic/DropDownList.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

#include "fltk/DetachedFromOpenGroup.h"
#include "fltk/DisplayScale.h"
#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/DropDownPopup.h"
#include "fltk/classic/ListItems.h"

using classic::LineThickness;

TDropDownList::TDropDownList(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  box(FL_NO_BOX);
  color(classic::WindowColor());
  visible_focus(1);
}

// The popup's callbacks hold a pointer to this widget, so it is destroyed first, while the members
// they use still exist. Its destructor also gives up the grab and the repeat timer.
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

// Keeps FSelected either a valid index or -1, which Text() and Paint() rely on when they index
// FItems unchecked. With three items, 3 becomes -1.
void TDropDownList::ItemIndex(int index) {
  FSelected = index >= 0 && index < Count() ? index : -1;
  redraw();
}

std::string TDropDownList::Text() const {
  return FSelected >= 0 ? FItems[FSelected] : std::string();
}

void TDropDownList::ItemHeight(int designPx) {
  FItemHeight = std::max(1, designPx);
}
void TDropDownList::DropDownCount(int rows) {
  FDropDownRows = std::max(1, rows);
}

bool TDropDownList::DroppedDown() const {
  return FPopup && FPopup->shown();
}

// Needs a shown window, since the list is placed from its screen position. Row count, row height
// and choice are passed at each opening, so changed settings take effect the next time.
void TDropDownList::DropDown() {
  if (DroppedDown() || !window() || !window()->shown()) return;
  if (!FPopup) {
    const TDetachedFromOpenGroup detached;  // a top-level window, not a child of the form
    FPopup = std::make_unique<TDropDownPopup>(
        *this, FItems, [this](bool pick) { CloseUp(pick); }, [this] { ReleaseDropButton(); });
  }
  FPopup->Open(FDropDownRows, FItemHeight, FSelected);
  redraw();
}

// A call while the list is closed does nothing, so overlapping ways of closing are harmless. Focus
// returns to the control before the callback runs, letting the callback move it elsewhere.
void TDropDownList::CloseUp(bool pick) {
  if (!DroppedDown()) return;
  const int hot = FPopup->HotIndex();
  FPopup->Close();
  FDropButtonDown = false;
  redraw();
  if (Fl::focus() != this && visible_r()) take_focus();
  if (pick && hot >= 0) ChooseByUser(hot);  // last: the callback may do anything
}

void TDropDownList::ScaleChanged() {
  if (DroppedDown()) FPopup->Place();
  redraw();
}

// The list is a window of its own and would stay on screen if only the control were hidden.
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

// One row less than the list shows, so a page move keeps a row of context: 8 rows give 7, and a
// single row still moves by 1.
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
      // Set before opening so that the button is drawn pressed, and taken back if the list could
      // not open.
      FDropButtonDown = true;
      DropDown();
      if (!DroppedDown()) FDropButtonDown = false;
      redraw();
      return 1;
    case FL_RELEASE: ReleaseDropButton(); return 1;
    case FL_KEYBOARD: {
      // Tested before the modifier check below, which would otherwise turn Alt+Down away.
      if (classic::IsDropKey()) {
        DropDown();
        return 1;
      }
      if (Fl::event_state(FL_ALT | FL_CTRL | FL_META)) return 0;
      int target = classic::NavigatedIndex(FSelected, Fl::event_key(), Count(), PageRows());
      if (target == classic::NotANavigationKey) {
        const char typed = classic::TypedChar();
        if (!typed) return 0;
        // A printable character that matches no item is still consumed; keys that type nothing are
        // left to the form.
        target = classic::FindByFirstChar(FItems, typed, FSelected);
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
  scale::PaintEnlarged(x(), y(), w(), h(), classic::WindowColor(),
                       [this](int px, int py, int pw, int ph) { Paint(px, py, pw, ph); });
}

void TDropDownList::Paint(int x, int y, int w, int h) const {
  constexpr int t = LineThickness;
  classic::DrawSunkenFrame(x, y, w, h);
  // Inside the two-pixel sunken edge. For w = 100, iw is 96, the button takes 16, the field 80 and
  // the highlight 78.
  const int ix = x + 2 * t, iy = y + 2 * t, iw = w - 4 * t, ih = h - 4 * t;
  const int buttonW = std::min(iw, classic::ScrollButtonWidth);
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
    classic::DrawItemText(FItems[FSelected], sx, sy, sw, sh);
  }
  if (focused) classic::DrawFocusRect(sx, sy, sw, sh, classic::Highlight());
  const int bx = ix + fieldW;
  classic::DrawScrollButtonFrame(bx, iy, buttonW, ih, FDropButtonDown);
  const int shift = FDropButtonDown ? t : 0;
  classic::DrawArrow(bx + shift, iy + shift, buttonW, ih, classic::TArrow::Down,
                     active_r() ? classic::WindowText() : classic::GrayText());
}
