#pragma once
// Forms and the application object, in the shape of the Windows class library the program was
// written against.
//
// A form class declares its controls as members and its event handlers as member functions,
// binds both by the names its form description uses, then loads the description:
//
//   TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
//     Bind("Button1", Button1);
//     BindEvent("Button1Click", &TForm1::Button1Click);
//     LoadFromResource("TFORM1");
//   }
//
// Loading creates each described object by its class name, places it, stores it in the bound
// member and connects its events to the bound handlers. An unknown class or property, an object
// or handler without a binding, a bound member missing from the description or a property of
// the wrong kind is an EFormDescriptionError naming the line, so a member is never left null.
// All of that is checked before any window is made (gui/core/FormModel.h, gui/core/FormBinding.h).
//
// Every event handler runs through the application object: an exception leaving it is shown by
// HandleException and the event loop goes on.
//
// Every member is defined once, in gui/core/, over the native half the GUI backend makes
// (gui/core/Backend.h); this header includes nothing of either.

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dornvex/gui/Controls.h"

class TApplication;
class TApplicationPeer;
class TFormBindings;
class TFormPeer;
struct TControlModel;
struct TFormModel;

// A resource the program does not carry.
class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A control member of a form class, as Bind() leaves it for loading: which described classes
// it can point at, and storing a control in it.
struct TMemberBinding {
  std::function<bool(std::string_view className)> Holds;
  std::function<void(TControl&)> Store;
};

class TForm : public TComponent {
 public:
  ~TForm() override;

  std::string Caption() const;
  int ClientWidth() const;  // device pixels
  int ClientHeight() const;
  bool Visible() const;  // as described until shown, then whether the window is shown
  void Show();
  TControl* ActiveControl() const;  // the control holding the keyboard focus, or nullptr
  std::uintptr_t Handle() const;    // the native window (X window id, HWND), 0 while not shown

 protected:
  explicit TForm(TComponent* owner);

  template <std::derived_from<TControl> T>
  void Bind(const std::string& name, T*& member) {
    BindControl(name, {.Holds = IsKindOf<T>, .Store = [&member](TControl& control) {
                         member = dynamic_cast<T*>(&control);
                       }});
  }

  template <std::derived_from<TForm> TDerived>
  void BindEvent(const std::string& handlerName, void (TDerived::*handler)(TObject*)) {
    BindHandler(handlerName, [this, handler](TObject* sender) {
      (static_cast<TDerived*>(this)->*handler)(sender);
    });
  }

  // Builds the form from the form description resource of that name (the class name in
  // capitals, "TFORM1"); EResNotFound when the program has none.
  void LoadFromResource(std::string_view resourceName);

 private:
  void BindControl(const std::string& name, TMemberBinding member);
  void BindHandler(const std::string& name, TNotifyEvent handler);
  std::unique_ptr<TControl> MakeControl(const TControlModel& described, bool firstFocus);

  std::unique_ptr<TFormBindings> FBindings;
  // Declared before the controls, so its window outlives them.
  std::unique_ptr<TFormPeer> FPeer;
  std::vector<std::unique_ptr<TControl>> FControls;  // in tab order
  std::string FCaption;
  bool FVisibleAtStart = false;
  bool FEverShown = false;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // The caption of every message box and error box; the main window carries it as its window
  // class and icon name, which is what task bars group and label it by.
  std::string Title;

  // Connects to the display and sets the scale and UI font from its settings. Called once,
  // before the first form is created.
  void Initialize();

  // Creates a form owned by the application; the first one becomes the main form. A form
  // described as visible is shown once its constructor is done. When the main form cannot be
  // created the program has no window to go on with: the error is shown in an error box and
  // the process ends with exit code 1.
  template <std::derived_from<TForm> T>
  void CreateForm(T*& reference) {
    std::unique_ptr<T> form;
    try {
      form = std::make_unique<T>(this);
    } catch (const std::exception& error) {
      FormNotCreated(error);
      throw;
    }
    reference = form.get();
    AdoptForm(std::move(form));
  }

  // Shows the main form and handles events until it is closed.
  void Run();
  // Handles the events that are waiting, without blocking.
  void ProcessMessages();

  // The default display of an error that left an event handler: an error box with the error's
  // text (a full stop added, see ErrorBoxText), the title as caption, the stop icon and OK.
  void HandleException(const std::exception& error);

  TForm* MainForm() const noexcept { return FMainForm; }

 private:
  friend class TForm;                                // makes its window through FPeer
  friend void ShowMessage(const std::string& text);  // Dialogs.h
  void FormNotCreated(const std::exception& error);
  void AdoptForm(std::unique_ptr<TForm> form);

  std::unique_ptr<TApplicationPeer> FPeer;
  // Declared after the peer, so the forms go before it.
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  bool FInitialized = false;
};

// The one application object of the program.
extern TApplication* Application;
