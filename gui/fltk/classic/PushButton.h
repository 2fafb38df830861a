#pragma once
// A classic push button. It behaves like the platform's: the mouse presses it on release
// inside after a press inside; Space presses it on release, Enter at once, when it has the
// focus; Alt plus the underlined letter of its caption presses it from anywhere in its window
// without moving the focus (the bare letter too while a push button has the focus). With the
// focus it is the default button: black frame and dotted focus rectangle. Pressing it is
// do_callback().

#include <FL/Fl_Widget.H>

#include <string>

class TPushButton : public Fl_Widget {
 public:
  TPushButton(int x, int y, int w, int h, std::string caption);

  const std::string& Caption() const { return FCaptionText; }
  void Caption(std::string caption);
  char Mnemonic() const { return FMnemonicKey; }
  // The caption's font: the controls' font unless told to use the message boxes' one.
  void UseMessageFont(bool use) { FMessageFont = use; }

  int handle(int event) override;

 protected:
  void draw() override;

 private:
  void Paint(int x, int y, int w, int h) const;  // at 96 dpi
  void Press();
  void SetDown(bool down);
  bool MatchesMnemonic() const;

  std::string FCaptionText;
  char FMnemonicKey = 0;
  bool FDown = false;       // drawn pressed
  bool FMouseDown = false;  // a mouse press started inside and is not yet released
  bool FSpaceDown = false;
  bool FMessageFont = false;
};
