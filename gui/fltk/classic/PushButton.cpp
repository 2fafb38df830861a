/*
 * Draws a push button and turns mouse and keyboard events into calls of its callback. handle()
 * tracks a mouse press and a held Space in separate flags, and both drive the pushed-in look
 * through SetDown(). Each route that completes a press ends in Press(). State changes only request
 * a redraw; draw() later shows the current state through Paint().
 */
#include "fltk/classic/PushButton.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

#include "fltk/DisplayScale.h"
#include "fltk/classic/ClassicLook.h"

TPushButton::TPushButton(int x, int y, int w, int h, std::string caption) : Fl_Widget(x, y, w, h) {
  Caption(std::move(caption));
  box(FL_NO_BOX);
  color(classic::ButtonFace());
  visible_focus(1);
}

void TPushButton::Caption(std::string caption) {
  FCaptionText = std::move(caption);
  FMnemonicKey = classic::MnemonicOf(FCaptionText);
  redraw();
}

void TPushButton::SetDown(bool down) {
  // Key repeat and drag events often ask for the state already set; returning here spares a
  // repaint each time.
  if (FDown == down) return;
  FDown = down;
  redraw();
}

// The callback may show a modal box or even delete the window, so nothing touches the
// widget afterwards.
void TPushButton::Press() {
  SetDown(false);
  do_callback();
}

bool TPushButton::MatchesMnemonic() const {
  if (!FMnemonicKey) return false;
  const int key = Fl::event_key();
  // The range test comes first because tolower is defined only for unsigned char values and EOF.
  // Only the typed key is lowercased, so FMnemonicKey has to hold the lower-case letter to match.
  if (key > 0xff || std::tolower(key) != static_cast<unsigned char>(FMnemonicKey)) return false;
  if (Fl::event_state(FL_ALT)) return true;
  // Without Alt the letter only acts while a push button holds the focus, so typing into a
  // list or field never presses a button.
  return !Fl::event_state(FL_CTRL | FL_META) && dynamic_cast<TPushButton*>(Fl::focus());
}

int TPushButton::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Losing the focus cancels a held Space, whose key-up would go elsewhere; a mouse press
      // under way keeps its current look.
      if (event == FL_UNFOCUS) FSpaceDown = false, SetDown(FMouseDown && FDown);
      redraw();
      return 1;
    case FL_ENTER:
    case FL_LEAVE: return 1;
    case FL_PUSH:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      if (Fl::visible_focus()) take_focus();
      FMouseDown = true;
      SetDown(true);
      return 1;
    case FL_DRAG:
      if (FMouseDown) SetDown(Fl::event_inside(this));
      return 1;
    case FL_RELEASE:
      if (!FMouseDown) return 0;
      // Cleared before Press(), whose callback may run its own event loop or delete the button.
      FMouseDown = false;
      // With mouse and Space both held, a release of the mouse leaves the button down and the
      // Space key-up presses it, so the callback runs once.
      if (Fl::event_inside(this) && !FSpaceDown)
        Press();
      else
        SetDown(FSpaceDown);
      return 1;
    case FL_KEYBOARD:
      // FLTK offers a refused key again as FL_SHORTCUT, where Alt plus the letter is matched.
      if (Fl::event_state(FL_ALT | FL_CTRL | FL_META)) return 0;
      switch (Fl::event_key()) {
        case ' ':
          FSpaceDown = true;
          SetDown(true);
          return 1;
        case FL_Enter:
        case FL_KP_Enter:
          if (!FMouseDown && !FSpaceDown) Press();
          return 1;
        case FL_Escape:
          // Without a held Space to cancel, Esc is passed on so the window can act on it.
          if (!FSpaceDown) return 0;
          FSpaceDown = false;
          SetDown(FMouseDown && Fl::event_inside(this));
          return 1;
        default: return 0;
      }
    case FL_KEYUP:
      if (Fl::event_key() != ' ' || !FSpaceDown) return 0;
      FSpaceDown = false;
      if (FMouseDown) return 1;
      Press();
      return 1;
    case FL_SHORTCUT:
      if (!active_r() || !visible_r() || !MatchesMnemonic()) return 0;
      Press();
      return 1;
    default: return Fl_Widget::handle(event);
  }
}

void TPushButton::draw() {
  scale::PaintEnlarged(x(), y(), w(), h(), classic::ButtonFace(),
                       [this](int px, int py, int pw, int ph) { Paint(px, py, pw, ph); });
}

void TPushButton::Paint(int x, int y, int w, int h) const {
  const bool focused = Fl::focus() == this;
  classic::DrawRaisedButtonFrame(x, y, w, h, FDown, focused);
  const int shift = FDown ? 1 : 0;
  const classic::TTextFont font = FMessageFont ? classic::MessageTextFont() : classic::UiTextFont();
  if (active_r()) {
    fl_color(classic::WindowText());
    classic::DrawMnemonicLabel(FCaptionText, x + shift, y + shift, w, h, FL_ALIGN_CENTER, font);
  } else {
    // The light copy goes first, one pixel down and right, so the shadow copy covers it and the
    // caption looks engraved.
    fl_color(classic::ButtonHighlight());
    classic::DrawMnemonicLabel(FCaptionText, x + 1, y + 1, w, h, FL_ALIGN_CENTER, font);
    fl_color(classic::ButtonShadow());
    classic::DrawMnemonicLabel(FCaptionText, x, y, w, h, FL_ALIGN_CENTER, font);
  }
  if (focused) {
    constexpr int inset = 3;
    // A 75 by 25 button gets a 69 by 19 rectangle.
    classic::DrawFocusRect(x + inset, y + inset, w - 2 * inset, h - 2 * inset,
                           classic::ButtonFace());
  }
}
