/*
 * Reads and changes each control's state through its native window, so bounds, captions, combo box
 * items and the selection have no second copy here that could go stale. The constructors make only
 * a peer; the window is looked up again at each call, and bounds are all zero while there is none.
 * Picture sizes are the exception: they come from the peer. Text crosses between UTF-8 and UTF-16
 * on the way in and out.
 */
#include "dornvex/gui/Controls.h"

#include <windows.h>

#include "WideText.h"
#include "win32/Win32Backend.h"

namespace {

// The items of a combo box, kept by the system's control itself.
class TComboBoxItems : public TStrings {
 public:
  // Runs while the combo box is still being constructed, so it may only bind the reference, not
  // use the window.
  explicit TComboBoxItems(const TComboBox& owner) : FOwner(owner) {}
  int Count() const override {
    return static_cast<int>(SendMessageW(WindowOf(FOwner), CB_GETCOUNT, 0, 0));
  }
  std::string Strings(int index) const override {
    HWND window = WindowOf(FOwner);
    const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, index, 0);
    // An index out of range ends here, before -1 could be taken for a length.
    if (length == CB_ERR) return {};
    // One more for the terminating null: "Open" needs 5 characters, then is cut back to 4.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(window, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Utf8(text);
  }
  void Add(const std::string& text) override {
    const std::wstring wide = Utf16(text);
    SendMessageW(WindowOf(FOwner), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  void Clear() override { SendMessageW(WindowOf(FOwner), CB_RESETCONTENT, 0, 0); }

 private:
  const TComboBox& FOwner;
};

// The control's bounds in its form's client area.
RECT BoundsOf(const TControl& control) {
  RECT bounds{};
  HWND window = WindowOf(control);
  if (!window) return bounds;
  GetWindowRect(window, &bounds);
  // The rectangle is mapped as two points: with the parent's client area at (100, 200) on screen,
  // a left top of (110, 220) becomes (10, 20).
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

}  // namespace

TControl::TControl(TComponent* owner, std::unique_ptr<TControlPeer> peer)
    : TComponent(owner), FPeer(std::move(peer)) {}

TControl::~TControl() = default;

int TControl::Left() const {
  return BoundsOf(*this).left;
}
int TControl::Top() const {
  return BoundsOf(*this).top;
}
int TControl::Width() const {
  const RECT bounds = BoundsOf(*this);
  return bounds.right - bounds.left;
}
int TControl::Height() const {
  const RECT bounds = BoundsOf(*this);  // a closed combo box: without its list
  return bounds.bottom - bounds.top;
}
bool TControl::Focused() const {
  HWND focus = GetFocus();
  // Focus on a window inside the control counts as the control's own.
  return focus && (focus == FPeer->Window || IsChild(FPeer->Window, focus));
}
void TControl::SetFocus() {
  ::SetFocus(FPeer->Window);
}

TImage::TImage(TComponent* owner) : TControl(owner, std::make_unique<TControlPeer>()) {}
int TImage::PictureWidth() const {
  return PeerOf(*this).PictureWidth;
}
int TImage::PictureHeight() const {
  return PeerOf(*this).PictureHeight;
}

TButton::TButton(TComponent* owner) : TControl(owner, std::make_unique<TControlPeer>()) {}
std::string TButton::Caption() const {
  HWND window = WindowOf(*this);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  // The length asked for beforehand can be larger than the text, so the count actually copied
  // decides.
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

TComboBox::TComboBox(TComponent* owner)
    : TControl(owner, std::make_unique<TControlPeer>()),
      FItems(std::make_unique<TComboBoxItems>(*this)) {}
TComboBox::~TComboBox() = default;
int TComboBox::ItemIndex() const {
  const LRESULT index = SendMessageW(WindowOf(*this), CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}
void TComboBox::ItemIndex(int index) {
  // Any negative index becomes -1, which clears the selection.
  SendMessageW(WindowOf(*this), CB_SETCURSEL, index < 0 ? -1 : index, 0);
}
std::string TComboBox::Text() const {
  const int index = ItemIndex();
  return index < 0 ? std::string() : FItems->Strings(index);
}
