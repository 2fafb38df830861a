#pragma once
// What a GUI backend (fltk/, win32/; CMake builds the one DORNVEX_GUI_BACKEND names) gives the
// classes the program sees (include/dornvex/gui/). Those classes are defined once, in core/,
// and every member that needs the toolkit or the system forwards to one of the native halves
// below. A backend derives its own class from each and overrides every member: one it misses
// leaves its class abstract, and the backend's own factory (MakeForm, AddButton, ...) no longer
// compiles. MakeApplicationPeer() is the one free function a backend defines.
//
// Sizes and positions come in the form model's design pixels (96 dpi) and go back in device
// pixels; the backend scales them for its display.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/BoxIcon.h"

class TForm;
struct TControlModel;
struct TFormModel;

// The native side of one control (a widget, a child window), owned by its TControl. Destroying
// it takes the control off its form's window, which outlives it.
class TControlPeer {
 public:
  TControlPeer() = default;
  TControlPeer(const TControlPeer&) = delete;
  TControlPeer& operator=(const TControlPeer&) = delete;
  virtual ~TControlPeer() = default;

  // Bounds within the form's client area, in device pixels.
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;  // a closed drop-down: without its list
  virtual bool Focused() const = 0;
  virtual void SetFocus() = 0;
};

// A picture at its natural size at the top-left corner, clipped, the form around it.
class TImagePeer : public TControlPeer {
 public:
  virtual int PictureWidth() const = 0;  // as shown, in device pixels; 0 without a picture
  virtual int PictureHeight() const = 0;
};

// A push button; pressing it (mouse, keys, its mnemonic) runs the `clicked` it was made with.
class TButtonPeer : public TControlPeer {
 public:
  virtual std::string Caption() const = 0;  // as designed, '&' marker included
};

// A list-only drop-down. Changing the items or the choice from here fires no event.
class TComboBoxPeer : public TControlPeer {
 public:
  virtual int Count() const = 0;
  virtual std::string Item(int index) const = 0;
  virtual void Add(const std::string& item) = 0;
  virtual void Clear() = 0;
  virtual int ItemIndex() const = 0;      // -1: no choice
  virtual void ItemIndex(int index) = 0;  // -1 or out of range: no choice
};

// What a form is to the application as it is shown: the main form's window stands for the
// application where the system shows one (the taskbar button, the window class), under the
// application's title.
struct TFormShowing {
  bool MainForm = false;
  std::string ApplicationTitle;
};

// The native side of one form: its window, hidden until shown. TForm makes it (through
// TApplicationPeer::MakeForm), realises it from the form model, then adds the described
// controls one by one in the model's order, which is the tab order.
class TFormPeer {
 public:
  TFormPeer() = default;
  TFormPeer(const TFormPeer&) = delete;
  TFormPeer& operator=(const TFormPeer&) = delete;
  virtual ~TFormPeer() = default;

  // The window's size, place, caption, border, colour and font from the model. Once, before
  // any control is added.
  virtual void Realise(const TFormModel& model) = 0;
  // A control of the window, placed as described. firstFocus: it takes the keyboard focus when
  // the window first opens.
  virtual std::unique_ptr<TImagePeer> AddImage(const TControlModel& described) = 0;
  virtual std::unique_ptr<TButtonPeer> AddButton(const TControlModel& described, bool firstFocus,
                                                 std::function<void()> clicked) = 0;
  virtual std::unique_ptr<TComboBoxPeer> AddComboBox(const TControlModel& described,
                                                     bool firstFocus) = 0;

  virtual int ClientWidth() const = 0;  // device pixels
  virtual int ClientHeight() const = 0;
  // Shows the window, placed as described and with the first focus given the first time.
  virtual void Show(const TFormShowing& showing) = 0;
  virtual bool Shown() const = 0;             // whether the window is on the screen now
  virtual std::uintptr_t Handle() const = 0;  // X window id, HWND; 0 while not shown
};

// The native half of the application object: the display, the event loop and the boxes.
class TApplicationPeer {
 public:
  TApplicationPeer() = default;
  TApplicationPeer(const TApplicationPeer&) = delete;
  TApplicationPeer& operator=(const TApplicationPeer&) = delete;
  virtual ~TApplicationPeer() = default;

  // Connects to the display (sets the scale, the UI font, the window classes). Once, before
  // the first form is made.
  virtual void Initialize() = 0;
  virtual std::unique_ptr<TFormPeer> MakeForm() = 0;
  // Handles events until the main form, shown, is closed.
  virtual void Run(const TForm& mainForm, const std::string& applicationTitle) = 0;
  virtual void ProcessMessages() = 0;  // those waiting, without blocking
  // A modal box over the main form while it is shown: caption, text, icon and one OK button;
  // returns when dismissed.
  virtual void ShowBox(const std::string& caption, const std::string& text, TBoxIcon icon) = 0;
};

// The backend's application half; called once, when the application object is made (before
// main), so it makes nothing native yet.
std::unique_ptr<TApplicationPeer> MakeApplicationPeer();

// Shows an error that reached one of the backend's own callbacks (nullptr: not a
// std::exception) through Application->HandleException; the toolkit or the system cannot
// unwind through their own frames, so nothing leaves.
void ReportUnhandled(const std::exception* error) noexcept;
