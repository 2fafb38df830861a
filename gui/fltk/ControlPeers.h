#pragma once
// The native side of each control: an FLTK widget of the classic look, owned by the peer. The
// form's window only lists it among its children, so the peer takes it off when it goes.

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/Backend.h"
#include "fltk/DetachedFromOpenGroup.h"
#include "fltk/PictureBox.h"
#include "fltk/classic/DropDownList.h"
#include "fltk/classic/PushButton.h"

// What every control's widget answers the same way, whatever its class.
template <class TPeerInterface, class TWidget>
class TWidgetPeer : public TPeerInterface {
 public:
  // The widget's constructor's arguments after its bounds, which the form sets.
  template <class... TArgs>
  explicit TWidgetPeer(TArgs&&... args) : FWidget(MakeWidget(std::forward<TArgs>(args)...)) {}
  ~TWidgetPeer() override {
    if (Fl_Group* parent = FWidget->parent()) parent->remove(*FWidget);
  }

  TWidget& Widget() noexcept { return *FWidget; }
  const TWidget& Widget() const noexcept { return *FWidget; }

  int Left() const override { return FWidget->x(); }
  int Top() const override { return FWidget->y(); }
  int Width() const override { return FWidget->w(); }
  int Height() const override { return FWidget->h(); }
  bool Focused() const override { return Fl::focus() == FWidget.get(); }
  void SetFocus() override { FWidget->take_focus(); }

 private:
  // A new widget must not join whatever group happens to be open; the form adds it to its
  // window.
  template <class... TArgs>
  static std::unique_ptr<TWidget> MakeWidget(TArgs&&... args) {
    const TDetachedFromOpenGroup detached;
    return std::make_unique<TWidget>(0, 0, 0, 0, std::forward<TArgs>(args)...);
  }

  std::unique_ptr<TWidget> FWidget;
};

class TFltkImage final : public TWidgetPeer<TImagePeer, TPictureBox> {
 public:
  int PictureWidth() const override { return Widget().PictureWidth(); }
  int PictureHeight() const override { return Widget().PictureHeight(); }
};

class TFltkButton final : public TWidgetPeer<TButtonPeer, TPushButton> {
 public:
  TFltkButton(std::string caption, std::function<void()> clicked)
      : TWidgetPeer(std::move(caption)), FClicked(std::move(clicked)) {
    Widget().callback([](Fl_Widget*, void* self) { static_cast<TFltkButton*>(self)->FClicked(); },
                      this);
  }
  std::string Caption() const override { return Widget().Caption(); }

 private:
  std::function<void()> FClicked;
};

class TFltkComboBox final : public TWidgetPeer<TComboBoxPeer, TDropDownList> {
 public:
  int Count() const override { return Widget().Count(); }
  std::string Item(int index) const override { return Widget().Item(index); }
  void Add(const std::string& item) override { Widget().Add(item); }
  void Clear() override { Widget().Clear(); }
  int ItemIndex() const override { return Widget().ItemIndex(); }
  void ItemIndex(int index) override { Widget().ItemIndex(index); }
};
