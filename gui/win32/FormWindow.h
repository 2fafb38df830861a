#pragma once
// A form's window and what it owns: the font its controls share and the background brush. The
// window procedure works on this.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Backend.h"
#include "core/FormModel.h"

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

class TWin32Form final : public TFormPeer {
 public:
  TWin32Form() = default;
  ~TWin32Form() override;

  // Makes the window, hidden. The controls follow in the model's order, which is the tab
  // order: the dialog manager moves the focus in the order the children were made.
  void Realise(const TFormModel& model) override;
  std::unique_ptr<TImagePeer> AddImage(const TControlModel& described) override;
  std::unique_ptr<TButtonPeer> AddButton(const TControlModel& described, bool firstFocus,
                                         std::function<void()> clicked) override;
  std::unique_ptr<TComboBoxPeer> AddComboBox(const TControlModel& described,
                                             bool firstFocus) override;
  int ClientWidth() const override;
  int ClientHeight() const override;
  void Show(const TFormShowing& showing) override;
  bool Shown() const override { return FWindow && IsWindowVisible(FWindow); }
  std::uintptr_t Handle() const override {
    return FEverShown ? reinterpret_cast<std::uintptr_t>(FWindow) : 0;
  }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Attach(HWND window) { FWindow = window; }
  friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);

  HWND CreateChild(const wchar_t* windowClass, const std::string& text, DWORD style,
                   const TControlModel& described, int height, void* param);
  HWND FocusTarget() const;
  void OnCommand(HWND from, int code);

  HWND FWindow = nullptr;
  // Clear of IDOK and IDCANCEL, which the dialog manager sends.
  static constexpr int FirstControlId = 100;
  int FNextId = FirstControlId;
  // The buttons' windows, and what pressing each runs.
  std::vector<std::pair<HWND, std::function<void()>>> FButtons;
  bool FEverShown = false;
  TFormPlacement FPlacement = TFormPlacement::Designed;
  HWND FFirstFocus = nullptr;
  HWND FSavedFocus = nullptr;  // the control that had the focus when the window was left
  // The controls go before the font they were given: TForm destroys them before this.
  TGdiObject<HFONT> FFont;
  TGdiObject<HBRUSH> FBackground;
};
