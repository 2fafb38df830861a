#pragma once
// The dropped list of a TDropDownList: an override-redirect window of its own, so it may reach
// outside the form, holding the grab so that a click anywhere else closes it. Rows of items,
// and the scrollbar (Scrollbar.h) when there are more items than rows. Its parts are laid out
// and hit in design pixels (96 dpi), the window being that picture enlarged (ClassicLook.h).

#include <FL/Fl_Double_Window.H>

#include "fltk/classic/DropDownList.h"
#include "fltk/classic/ScrollbarGeometry.h"

class TDropDownList::TPopup : public Fl_Double_Window {
 public:
  explicit TPopup(TDropDownList& owner);
  ~TPopup() override;

  // Places the list below the control (above it when the screen ends first), highlights the
  // choice, scrolls it into view, shows the window and takes the grab.
  void Open();
  // Gives the grab back and hides the window.
  void Close();
  // Sizes and places the window below (or above) the control as it is now.
  void Place();

  // The window manager cannot close an override-redirect window, but FLTK can hide it when
  // the program ends; the grab must never outlive it.
  void hide() override;
  int handle(int event) override;

  int HotIndex() const { return FHot; }

 protected:
  void draw() override;

 private:
  bool HasScrollbar() const;
  int ScrollbarWidth() const;
  int DesignW() const;
  int DesignH() const;
  int InnerX() const;
  int InnerY() const;
  int InnerW() const;
  int InnerH() const;
  int ItemsW() const;
  classic::TScrollbarGeometry Bar() const;

  void ScrollTo(int top);
  void ScrollIntoView(int index);
  void SetHot(int index);

  bool Inside(int lx, int ly) const;
  bool OnScrollbar(int lx) const;  // for a point inside the window
  // The scrollbar's part under the pointer; Nowhere off the scrollbar.
  classic::TScrollPart PartUnderPointer() const;
  int ItemAt(int ly) const;
  // The pointer from the window's corner, in design pixels.
  int LocalX() const;
  int LocalY() const;

  void Step();
  static void OnRepeat(void* data);
  void StopRepeat();

  int HandleEvent(int event);
  int HandleKey();
  void DrawList();

  TDropDownList& FOwner;
  int FRows = 1;
  int FRowHeight = 13;
  int FTop = 0;
  int FHot = -1;
  // The scrollbar's part the mouse button went down on; Nowhere for a press on the items or
  // none (the press that dropped the list).
  classic::TScrollPart FPressed = classic::TScrollPart::Nowhere;
  int FThumbGrabOffset = 0;
};
