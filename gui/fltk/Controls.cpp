#include "Controls.h"

#include <FL/Fl.H>

#include "ControlPeer.h"
#include "DropDownList.h"
#include "PictureBox.h"
#include "PushButton.h"

namespace {

class TDropDownItems : public TStrings {
 public:
  explicit TDropDownItems(DropDownList& list) : List(list) {}
  int Count() const override { return List.Count(); }
  std::string Strings(int index) const override { return List.Item(index); }
  void Add(const std::string& text) override { List.Add(text); }
  void Clear() override { List.Clear(); }

 private:
  DropDownList& List;
};

}  // namespace

TControl::TControl(TComponent* owner, std::unique_ptr<TControlPeer> peer)
    : TComponent(owner), FPeer(std::move(peer)) {}

TControl::~TControl() = default;

int TControl::Left() const {
  return FPeer->Widget->x();
}
int TControl::Top() const {
  return FPeer->Widget->y();
}
int TControl::Width() const {
  return FPeer->Widget->w();
}
int TControl::Height() const {
  return FPeer->Widget->h();
}
bool TControl::Focused() const {
  return Fl::focus() == FPeer->Widget.get();
}
void TControl::SetFocus() {
  FPeer->Widget->take_focus();
}

TImage::TImage(TComponent* owner) : TControl(owner, MakePeer<PictureBox>(0, 0, 0, 0)) {}
int TImage::PictureWidth() const {
  return WidgetOf<PictureBox>(*this).PictureWidth();
}
int TImage::PictureHeight() const {
  return WidgetOf<PictureBox>(*this).PictureHeight();
}

TButton::TButton(TComponent* owner) : TControl(owner, MakePeer<PushButton>(0, 0, 0, 0, "")) {
  PeerOf(*this).Widget->callback(
      [](Fl_Widget*, void* button) {
        auto* self = static_cast<TButton*>(button);
        InvokeEventHandler(self->OnClick, self);
      },
      this);
}
std::string TButton::Caption() const {
  return WidgetOf<PushButton>(*this).Caption();
}

TComboBox::TComboBox(TComponent* owner)
    : TControl(owner, MakePeer<DropDownList>(0, 0, 0, 0)),
      FItems(std::make_unique<TDropDownItems>(WidgetOf<DropDownList>(*this))) {}
TComboBox::~TComboBox() = default;
int TComboBox::ItemIndex() const {
  return WidgetOf<DropDownList>(*this).ItemIndex();
}
void TComboBox::ItemIndex(int index) {
  WidgetOf<DropDownList>(*this).ItemIndex(index);
}
std::string TComboBox::Text() const {
  return WidgetOf<DropDownList>(*this).Text();
}
