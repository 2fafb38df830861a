/*
 * A push button that fires its callback from a mouse click, Space, Enter or its mnemonic letter,
 * all through Press(). handle() tracks mouse and Space holds separately in MouseDown and
 * SpaceDown, while Down is only the look that draw() paints. When both holds overlap, the one
 * released last decides, so the callback does not run twice.
 */
#include "PushButton.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

#include "ClassicLook.h"

PushButton::PushButton(int x, int y, int w, int h, std::string caption) : Fl_Widget(x, y, w, h) {
  Caption(std::move(caption));
  box(FL_NO_BOX);
  color(classic::ButtonFace());
  visible_focus(1);
}

void PushButton::Caption(std::string caption) {
  CaptionText = std::move(caption);
  MnemonicKey = classic::MnemonicOf(CaptionText);
  redraw();
}

void PushButton::SetDown(bool down) {
  if (Down == down) return;
  Down = down;
  redraw();
}

// The callback may show a modal box or even delete the window, so nothing touches the
// widget afterwards.
void PushButton::Press() {
  SetDown(false);
  do_callback();
}

bool PushButton::MatchesMnemonic() const {
  if (!MnemonicKey) return false;
  const int key = Fl::event_key();
  // Special keys lie above 0xff. The typed key is lowercased, so MnemonicKey has to be lowercase
  // to match.
  if (key > 0xff || std::tolower(key) != static_cast<unsigned char>(MnemonicKey)) return false;
  if (Fl::event_state(FL_ALT)) return true;
  // Without Alt the letter only acts while a push button holds the focus, so typing into a
  // list or field never presses a button.
  return !Fl::event_state(FL_CTRL | FL_META) && dynamic_cast<PushButton*>(Fl::focus());
}

int PushButton::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Losing the focus cancels a Space press without firing, since its key release may go
      // elsewhere; a mouse press keeps its look.
      if (event == FL_UNFOCUS) SpaceDown = false, SetDown(MouseDown && Down);
      redraw();
      return 1;
    case FL_ENTER:
    case FL_LEAVE: return 1;
    case FL_PUSH:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      if (Fl::visible_focus()) take_focus();
      MouseDown = true;
      SetDown(true);
      return 1;
    case FL_DRAG:
      if (MouseDown) SetDown(Fl::event_inside(this));
      return 1;
    case FL_RELEASE:
      if (!MouseDown) return 0;
      MouseDown = false;
      // With Space still held, the button stays down and the Space release fires instead.
      if (Fl::event_inside(this) && !SpaceDown)
        Press();
      else
        SetDown(SpaceDown);
      return 1;
    case FL_KEYBOARD:
      // Declining lets FLTK offer the key again as FL_SHORTCUT, where Alt with the mnemonic is
      // matched.
      if (Fl::event_state(FL_ALT | FL_CTRL | FL_META)) return 0;
      switch (Fl::event_key()) {
        case ' ':
          SpaceDown = true;
          SetDown(true);
          return 1;
        case FL_Enter:
        case FL_KP_Enter:
          if (!MouseDown && !SpaceDown) Press();
          return 1;
        case FL_Escape:
          // Escape is used up only when it cancels a Space press; otherwise it passes on, for
          // instance to close a dialog.
          if (!SpaceDown) return 0;
          SpaceDown = false;
          SetDown(MouseDown && Fl::event_inside(this));
          return 1;
        default: return 0;
      }
    case FL_KEYUP:
      if (Fl::event_key() != ' ' || !SpaceDown) return 0;
      SpaceDown = false;
      // The mouse still holds the button, so its release decides.
      if (MouseDown) return 1;
      Press();
      return 1;
    case FL_SHORTCUT:
      // Shortcuts can reach widgets without the focus, so hidden or disabled buttons must decline
      // them here.
      if (!active_r() || !visible_r() || !MatchesMnemonic()) return 0;
      Press();
      return 1;
    default: return Fl_Widget::handle(event);
  }
}

void PushButton::draw() {
  try {
    const bool focused = Fl::focus() == this;
    classic::DrawRaisedButtonFrame(x(), y(), w(), h(), Down, focused);
    const int shift = Down ? std::max(1, classic::Px(1)) : 0;
    if (active_r()) {
      fl_color(classic::WindowText());
      classic::DrawMnemonicLabel(CaptionText, x() + shift, y() + shift, w(), h(), FL_ALIGN_CENTER);
    } else {
      const int t = std::max(1, classic::Px(1));
      // The disabled caption looks engraved: the highlight copy goes first, offset by t, so that
      // the shadow copy lies on top.
      fl_color(classic::ButtonHighlight());
      classic::DrawMnemonicLabel(CaptionText, x() + t, y() + t, w(), h(), FL_ALIGN_CENTER);
      fl_color(classic::ButtonShadow());
      classic::DrawMnemonicLabel(CaptionText, x(), y(), w(), h(), FL_ALIGN_CENTER);
    }
    if (focused) {
      const int inset = classic::Px(4);
      classic::DrawFocusRect(x() + inset, y() + inset, w() - 2 * inset, h() - 2 * inset);
    }
  } catch (...) {
    // A failed draw leaves a stale picture; the next expose tries again.
  }
}
