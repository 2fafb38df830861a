/*
 * Gives the form's controls their behaviour by forwarding to the FLTK widget each one owns through
 * its peer. Position, size, focus, list items and selection are read from the widget on every
 * call, so no second copy can go stale. Widgets start empty and parentless; the form then fills,
 * places and adds them.
 */
#include "dornvex/gui/Controls.h"

#include <FL/Fl.H>

#include "fltk/ControlPeer.h"
#include "fltk/classic/DropDownList.h"
#include "fltk/PictureBox.h"
#include "fltk/classic/PushButton.h"

namespace {

class TDropDownItems : public TStrings {
 public:
  explicit TDropDownItems(TDropDownList& list) : FList(list) {}
  int Count() const override { return FList.Count(); }
  std::string Strings(int index) const override { return FList.Item(index); }
  void Add(const std::string& text) override { FList.Add(text); }
  void Clear() override { FList.Clear(); }

 private:
  TDropDownList& FList;
};

}  // namespace

TControl::TControl(TComponent* owner, std::unique_ptr<TControlPeer> peer)
    : TComponent(owner), FPeer(std::move(peer)) {}

TControl::~TControl() = default;

int TControl::Left() const {
  // In display pixels after scaling: a designed Left of 10 reads 20 at scale 2.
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
  // FLTK's refusal, as from a widget whose visible focus was cleared, is dropped; Focused() tells
  // the outcome.
  FPeer->Widget->take_focus();
}

TImage::TImage(TComponent* owner) : TControl(owner, MakePeer<TPictureBox>(0, 0, 0, 0)) {}
int TImage::PictureWidth() const {
  return WidgetOf<TPictureBox>(*this).PictureWidth();
}
int TImage::PictureHeight() const {
  return WidgetOf<TPictureBox>(*this).PictureHeight();
}

TButton::TButton(TComponent* owner) : TControl(owner, MakePeer<TPushButton>(0, 0, 0, 0, "")) {
  // OnClick is looked up at each click, so a handler assigned after construction still runs.
  PeerOf(*this).Widget->callback(
      [](Fl_Widget*, void* button) {
        auto* self = static_cast<TButton*>(button);
        InvokeEventHandler(self->OnClick, self);
      },
      this);
}
std::string TButton::Caption() const {
  return WidgetOf<TPushButton>(*this).Caption();
}

// The base must make the widget first, because FItems keeps a reference to it; FItems is also
// destroyed before it.
TComboBox::TComboBox(TComponent* owner)
    : TControl(owner, MakePeer<TDropDownList>(0, 0, 0, 0)),
      FItems(std::make_unique<TDropDownItems>(WidgetOf<TDropDownList>(*this))) {}
TComboBox::~TComboBox() = default;
int TComboBox::ItemIndex() const {
  return WidgetOf<TDropDownList>(*this).ItemIndex();
}
void TComboBox::ItemIndex(int index) {
  WidgetOf<TDropDownList>(*this).ItemIndex(index);
}
std::string TComboBox::Text() const {
  return WidgetOf<TDropDownList>(*this).Text();
}
