// The controls, each over the native side its form's backend made (Backend.h).
#include "dornvex/gui/Controls.h"

#include "core/Backend.h"

namespace {

// A combo box's items, kept by the native list itself (which the form gives the combo box
// after making it).
class TComboBoxItems : public TStrings {
 public:
  // Takes the combo box's FPeer itself, not what it points at, so it can be built before the
  // native list exists.
  explicit TComboBoxItems(const std::unique_ptr<TComboBoxPeer>& list) : FList(list) {}
  int Count() const override { return FList->Count(); }
  std::string Strings(int index) const override { return FList->Item(index); }
  void Add(const std::string& text) override { FList->Add(text); }
  void Clear() override { FList->Clear(); }

 private:
  // A reference to the owning pointer, so a list assigned to it later is seen here without further
  // notice. The TComboBox must outlive this object, and no call may come before the list is set,
  // as each one dereferences it unchecked.
  const std::unique_ptr<TComboBoxPeer>& FList;
};

}  // namespace

TControl::TControl(TComponent* owner) : TComponent(owner) {}
TControl::~TControl() = default;

int TControl::Left() const {
  return Peer().Left();
}
int TControl::Top() const {
  return Peer().Top();
}
int TControl::Width() const {
  return Peer().Width();
}
int TControl::Height() const {
  return Peer().Height();
}
bool TControl::Focused() const {
  return Peer().Focused();
}
void TControl::SetFocus() {
  Peer().SetFocus();
}

TImage::TImage(TComponent* owner) : TControl(owner) {}
TImage::~TImage() = default;
// The position, size and focus calls of TControl reach the native side through this override.
// FPeer must be set by then; there is no null check.
TControlPeer& TImage::Peer() const noexcept {
  return *FPeer;
}
int TImage::PictureWidth() const {
  return FPeer->PictureWidth();
}
int TImage::PictureHeight() const {
  return FPeer->PictureHeight();
}

TButton::TButton(TComponent* owner) : TControl(owner) {}
TButton::~TButton() = default;
TControlPeer& TButton::Peer() const noexcept {
  return *FPeer;
}
std::string TButton::Caption() const {
  return FPeer->Caption();
}

TComboBox::TComboBox(TComponent* owner)
    : TControl(owner), FItems(std::make_unique<TComboBoxItems>(FPeer)) {}
TComboBox::~TComboBox() = default;
TControlPeer& TComboBox::Peer() const noexcept {
  return *FPeer;
}
int TComboBox::ItemIndex() const {
  return FPeer->ItemIndex();
}
void TComboBox::ItemIndex(int index) {
  FPeer->ItemIndex(index);
}
std::string TComboBox::Text() const {
  const int index = ItemIndex();
  // With no choice ItemIndex() gives -1, which must not reach the list as an index, so the text is
  // empty.
  return index < 0 ? std::string() : FItems->Strings(index);
}
