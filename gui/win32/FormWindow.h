#pragma once
// A form's window and what it owns: the controls made from the form model, the font they
// share and the background brush. The window procedure works on this.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/FormModel.h"
#include "dornvex/gui/Controls.h"

class TForm;

// A font or brush a form draws with: one the form made, deleted with this object, or one of
// the system's (the stock GUI font, a system colour brush), which is never deleted.
template <class THandle>
class TGdiObject {
 public:
  TGdiObject() = default;
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  ~TGdiObject() { Reset(); }

  void Own(THandle handle) noexcept {
    Reset();
    FHandle = handle;
    FOwned = true;
  }
  void Borrow(THandle handle) noexcept {
    Reset();
    FHandle = handle;
  }
  THandle Get() const noexcept { return FHandle; }

 private:
  void Reset() noexcept {
    if (FOwned && FHandle) DeleteObject(FHandle);
    FHandle = nullptr;
    FOwned = false;
  }

  THandle FHandle = nullptr;
  bool FOwned = false;
};

class TFormWindow {
 public:
  explicit TFormWindow(TForm& form) : FForm(form) {}
  TFormWindow(const TFormWindow&) = delete;
  TFormWindow& operator=(const TFormWindow&) = delete;
  ~TFormWindow();

  // Makes the window (hidden) and its controls from the model, in the model's order, which is
  // the tab order: the dialog manager moves the focus in the order the children were made.
  std::vector<TControl*> Realise(const TFormModel& model);
  void Show();

  HWND Window() const noexcept { return FWindow; }
  const std::string& Caption() const noexcept { return FCaption; }
  bool Visible() const;
  TControl* ActiveControl() const;
  bool EverShown() const noexcept { return FEverShown; }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Attach(HWND window) { FWindow = window; }
  friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);

  std::unique_ptr<TControl> MakeControl(const TControlModel& described, int id,
                                        bool takesFirstFocus);
  TControl* ControlOf(HWND window) const;
  HWND FocusTarget() const;
  bool IsMainForm() const;
  void OnCommand(HWND from, int code);

  TForm& FForm;
  HWND FWindow = nullptr;
  std::vector<std::unique_ptr<TControl>> FControls;
  std::string FCaption;
  bool FVisibleAtStart = false;
  bool FEverShown = false;
  TFormPlacement FPlacement = TFormPlacement::Designed;
  TControl* FFirstFocus = nullptr;
  HWND FSavedFocus = nullptr;  // the control that had the focus when the window was left
  // Declared after the controls, so they go before the font they were given.
  TGdiObject<HFONT> FFont;
  TGdiObject<HBRUSH> FBackground;
};
