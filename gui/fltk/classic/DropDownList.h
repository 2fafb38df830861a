#pragma once
// A classic list-only drop-down (the combo box whose user can only pick an item). FLTK's
// Fl_Choice cannot stand in for it: it shows every item at once in its own size, has no
// scrollbar and ignores the arrow keys while closed.
//
// Closed, it is a white field in a sunken frame with the chosen item and the drop button at the
// right; with the focus the item shows highlighted inside a dotted rectangle. Up/Down (and
// Left/Right), Home/End, PgUp/PgDn and typed first letters (cycling through the items that
// begin with it) change the choice in place. A click, Alt+Down or F4 drops the list: a
// borderless window right below the control, as wide as it, DropDownCount() rows high with a
// scrollbar when there are more items. The highlight follows the mouse and the keys; a click
// or Enter picks, Esc or a click elsewhere leaves the choice as it was. The list holds the
// pointer and keyboard grab while it is open and gives it back on every way of closing,
// including the control's destruction. Each change of the choice made by the user is
// do_callback(); setting ItemIndex() from code is not.

#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

class TDropDownPopup;

class TDropDownList : public Fl_Widget {
 public:
  TDropDownList(int x, int y, int w, int h);
  ~TDropDownList() override;
  TDropDownList(const TDropDownList&) = delete;
  TDropDownList& operator=(const TDropDownList&) = delete;

  void Add(const std::string& item);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Item(int index) const { return FItems.at(index); }

  int ItemIndex() const { return FSelected; }
  void ItemIndex(int index);  // -1 or out of range: no choice
  std::string Text() const;   // "" with no choice
  // Chooses as the user does (a screen reader's action): callback when the choice changes.
  void Choose(int index) { ChooseByUser(index); }

  void ItemHeight(int designPx);  // rows of the dropped list, in design pixels (96 dpi)
  int ItemHeight() const { return FItemHeight; }
  void DropDownCount(int rows);  // rows the dropped list shows before it scrolls
  int DropDownCount() const { return FDropDownRows; }

  bool DroppedDown() const;
  void DropDown();
  void CloseUp(bool pick);  // pick: the highlighted item becomes the choice

  int handle(int event) override;
  void hide() override;
  // The display's scale changed and the control has been placed anew: the dropped list, if
  // open, follows.
  void ScaleChanged();

 protected:
  void draw() override;

 private:
  void Paint(int x, int y, int w, int h) const;  // at 96 dpi
  // Sets the choice as the user made it: callback only when it changes.
  void ChooseByUser(int index);
  int PageRows() const;
  void ReleaseDropButton();

  std::vector<std::string> FItems;
  int FSelected = -1;
  int FItemHeight = 13;
  int FDropDownRows = 8;
  bool FDropButtonDown = false;
  std::unique_ptr<TDropDownPopup> FPopup;
};
