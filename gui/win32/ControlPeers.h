#pragma once
// The native side of each control: a child window of its form, of the system's own classes
// (BUTTON, COMBOBOX) or the program's picture class.

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "WideText.h"
#include "core/Backend.h"

// The control's bounds in its form's client area.
inline RECT ClientBoundsOf(HWND window) {
  RECT bounds{};
  if (!window) return bounds;
  GetWindowRect(window, &bounds);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

// The control's child window, made by its form (Forms.cpp); destroyed with the peer, or with
// the form's window, whichever goes first.
template <class TPeerInterface>
class TChildWindowPeer : public TPeerInterface {
 public:
  ~TChildWindowPeer() override {
    if (FWindow && IsWindow(FWindow)) DestroyWindow(FWindow);
  }

  HWND Window() const noexcept { return FWindow; }
  void Window(HWND window) noexcept { FWindow = window; }

  int Left() const override { return ClientBoundsOf(FWindow).left; }
  int Top() const override { return ClientBoundsOf(FWindow).top; }
  int Width() const override {
    const RECT bounds = ClientBoundsOf(FWindow);
    return bounds.right - bounds.left;
  }
  int Height() const override {
    const RECT bounds = ClientBoundsOf(FWindow);  // a closed combo box: without its list
    return bounds.bottom - bounds.top;
  }
  bool Focused() const override {
    HWND focus = GetFocus();
    return focus && (focus == FWindow || IsChild(FWindow, focus));
  }
  void SetFocus() override { ::SetFocus(FWindow); }

 private:
  HWND FWindow = nullptr;
};

// What a TImage's window paints: the picture as 32-bit top-down BGRX rows, and the form's
// background around it.
struct TPictureBits {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Rows;
  HBRUSH Background = nullptr;  // the form's; not owned
};

class TWin32Image final : public TChildWindowPeer<TImagePeer> {
 public:
  explicit TWin32Image(TPictureBits picture) : FPicture(std::move(picture)) {}
  const TPictureBits& Picture() const noexcept { return FPicture; }
  int PictureWidth() const override { return FPicture.Width; }
  int PictureHeight() const override { return FPicture.Height; }

 private:
  TPictureBits FPicture;
};

class TWin32Button final : public TChildWindowPeer<TButtonPeer> {
 public:
  std::string Caption() const override {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(Window())) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(Window(), text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
  }
};

// The items live in the system's COMBOBOX itself.
class TWin32ComboBox final : public TChildWindowPeer<TComboBoxPeer> {
 public:
  int Count() const override { return static_cast<int>(SendMessageW(Window(), CB_GETCOUNT, 0, 0)); }
  std::string Item(int index) const override {
    const LRESULT length = SendMessageW(Window(), CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(Window(), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Utf8(text);
  }
  void Add(const std::string& item) override {
    const std::wstring wide = Utf16(item);
    SendMessageW(Window(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  void Clear() override { SendMessageW(Window(), CB_RESETCONTENT, 0, 0); }
  int ItemIndex() const override {
    const LRESULT index = SendMessageW(Window(), CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
  }
  void ItemIndex(int index) override {
    SendMessageW(Window(), CB_SETCURSEL, index < 0 ? -1 : index, 0);
  }
};
