#pragma once
// The controls a form is built from, in the shape of the Windows class library the program was
// written against: a control is a component with a name, an owner and a place on its form; a
// push button reports clicks through OnClick; a drop-down list has Items, ItemIndex and Text.
//
// Controls are created by the form when it reads its description (see Forms.h), never by hand,
// and live as long as their form. Every member is defined once, in gui/core/, over the
// control's native side (a peer), which the GUI backend makes: this header stays free of any
// toolkit and of the core's own headers.

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// An event handler; Sender is the control the event happened to.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner) : FOwner(owner) {}

  const std::string& Name() const noexcept { return FName; }
  void Name(std::string name) { FName = std::move(name); }
  TComponent* Owner() const noexcept { return FOwner; }

 private:
  std::string FName;
  TComponent* FOwner;
};

// The native sides the backend makes (gui/core/Backend.h).
class TControlPeer;
class TImagePeer;
class TButtonPeer;
class TComboBoxPeer;
class TForm;

class TControl : public TComponent {
 public:
  ~TControl() override;

  // Bounds within the form's client area, in device pixels (design values times the display
  // scale).
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

  // Position in the keyboard focus cycle, -1 for a control that never takes the focus.
  int TabOrder() const noexcept { return FTabOrder; }
  bool Focused() const;
  void SetFocus();

 protected:
  explicit TControl(TComponent* owner);

 private:
  friend class TForm;  // makes the controls and sets the tab order when it loads its description
  // The native side, which each class keeps in its own type.
  virtual TControlPeer& Peer() const noexcept = 0;

  int FTabOrder = -1;
};

// A picture shown at its natural size at the control's top-left corner, clipped to the
// control, never stretched or centred. The picture is decoded once, when the form is read.
class TImage : public TControl {
 public:
  static constexpr std::string_view ClassName = "TImage";  // as a form description names it
  ~TImage() override;
  int PictureWidth() const;  // 0 without a picture
  int PictureHeight() const;

 private:
  friend class TForm;
  explicit TImage(TComponent* owner);
  TControlPeer& Peer() const noexcept override;
  std::unique_ptr<TImagePeer> FPeer;
};

class TButton : public TControl {
 public:
  static constexpr std::string_view ClassName = "TButton";
  ~TButton() override;
  std::string Caption() const;  // with its '&' mnemonic marker, as designed
  TNotifyEvent OnClick;

 private:
  friend class TForm;
  explicit TButton(TComponent* owner);
  TControlPeer& Peer() const noexcept override;
  std::unique_ptr<TButtonPeer> FPeer;
};

// A list of strings owned by a control; changes show at once.
class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  virtual ~TStrings() = default;
  virtual int Count() const = 0;
  virtual std::string Strings(int index) const = 0;
  virtual void Add(const std::string& text) = 0;
  virtual void Clear() = 0;
};

// A drop-down list of the list-only style: the user picks one of Items and cannot type.
class TComboBox : public TControl {
 public:
  static constexpr std::string_view ClassName = "TComboBox";
  ~TComboBox() override;

  TStrings& Items() noexcept { return *FItems; }
  const TStrings& Items() const noexcept { return *FItems; }
  int ItemIndex() const;  // -1 when nothing is selected
  void ItemIndex(int index);
  std::string Text() const;  // the selected item, "" when none

 private:
  friend class TForm;
  explicit TComboBox(TComponent* owner);
  TControlPeer& Peer() const noexcept override;
  std::unique_ptr<TComboBoxPeer> FPeer;
  std::unique_ptr<TStrings> FItems;
};

// Whether a T* can point at a control of the class a form description names so ("TButton").
template <std::derived_from<TControl> T>
bool IsKindOf(std::string_view className) {
  return (className == TImage::ClassName && std::is_base_of_v<T, TImage>) ||
         (className == TButton::ClassName && std::is_base_of_v<T, TButton>) ||
         (className == TComboBox::ClassName && std::is_base_of_v<T, TComboBox>);
}
