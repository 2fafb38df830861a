#pragma once
// The dropped list of a drop-down (DropDownList.h): an override-redirect window of its own, so
// it may reach outside the form, holding the grab so that a click anywhere else closes it. Rows
// of items, and the scrollbar (Scrollbar.h) when there are more items than rows. Its parts are
// laid out and hit in design pixels (96 dpi), the window being that picture enlarged
// (ClassicLook.h).
//
// It knows the control it drops from as a widget to place itself by, and its items; closing
// and the drop button's release go back to the control through the functions it is made with.

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "fltk/classic/ScrollbarGeometry.h"

class TDropDownPopup : public Fl_Double_Window {
 public:
  // items: the control's, which outlive the popup. closeUp(pick): the user closed the list,
  // picking the highlighted item or not. buttonReleased: the mouse button that dropped the list
  // went up.
  TDropDownPopup(const Fl_Widget& anchor, const std::vector<std::string>& items,
                 std::function<void(bool pick)> closeUp, std::function<void()> buttonReleased);
  ~TDropDownPopup() override;

  // Places the list below the control (above it when the screen ends first), at most `rows`
  // rows of rowHeight design pixels, highlights `selected`, scrolls it into view, shows the
  // window and takes the grab.
  void Open(int rows, int rowHeight, int selected);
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
  int Count() const { return static_cast<int>(FItems.size()); }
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

  const Fl_Widget& FAnchor;
  const std::vector<std::string>& FItems;
  std::function<void(bool pick)> FCloseUp;
  std::function<void()> FButtonReleased;
  int FRows = 1;
  int FRowHeight = 13;
  int FTop = 0;
  int FHot = -1;
  // The scrollbar's part the mouse button went down on; Nowhere for a press on the items or
  // none (the press that dropped the list).
  classic::TScrollPart FPressed = classic::TScrollPart::Nowhere;
  int FThumbGrabOffset = 0;
};
