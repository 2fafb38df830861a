#pragma once
// What a GUI backend (fltk/, win32/; CMake builds the one DORNVEX_GUI_BACKEND names) defines:
// the toolkit half of the classes the program sees in include/dornvex/gui/. core/ gives every
// backend the rest: binding and loading forms (FormLoading.cpp: TForm::BindControl,
// BindHandler, LoadFromResource) and the application's list of forms (ApplicationForms.cpp:
// TApplication::FormNotCreated, AdoptForm). A backend missing a symbol fails to link.
//
// Types
//   struct TControlPeer       the native side of one control (widget or child window); owned
//                             by its TControl, destroys the native object with it
//   struct TForm::TState      the native side of one form: its window and the controls it made
//
// TControl (Controls.h)
//   TControl(owner, peer)     keeps the peer, which the control's subclass made
//   ~TControl()               destroys the peer before the form's window goes
//   Left/Top/Width/Height     the native bounds in device pixels, client-relative
//   Focused(), SetFocus()     whether the control holds the keyboard focus; give it the focus
// TImage, TButton, TComboBox
//   constructors              make their peer (picture, push button, list-only drop-down)
//   TImage::PictureWidth/Height  the picture's size in pixels, 0 without one
//   TButton::Caption()        the caption as designed, '&' marker included
//   TComboBox::TComboBox      also makes FItems, a TStrings over the native list
//   TComboBox: ~TComboBox, ItemIndex() / ItemIndex(int), Text()  the choice, read and set
//                             from code (no event fires)
//
// TForm (Forms.h)
//   TForm(owner), ~TForm()    make the (hidden) native window; destroy controls, then window
//   Realise(model)            size, caption, colour and font of the window from the model, then
//                             each described control made in the model's order, placed and
//                             returned in that order (loading names and binds them)
//   Caption(), ClientWidth(), ClientHeight()  as realised, in device pixels
//   Visible(), Show()         as described until shown; show it (the first keyboard focus on
//                             the first control in the tab order that takes it)
//   ActiveControl()           the control holding the focus, or nullptr
//   Handle()                  the native window (X window id, HWND), 0 while not shown
//
// TApplication (Forms.h)
//   Application               the one application object, defined as a static object
//   TApplication(), ~TApplication()
//   Initialize()              connect to the display, set the scale and the UI font; once
//   Run()                     show the main form, handle events until it is closed
//   ProcessMessages()         handle the waiting events without blocking
//   HandleException(error)    the error box: the error's text through ErrorBoxText (core/),
//                             Title as caption, stop icon, OK; returns when dismissed
//
// Dialogs (Dialogs.h)
//   ShowMessage(text)         modal box, Title as caption, the text and OK; returns when
//                             dismissed
//
// Inside the backend (declared here, defined by each backend)
//   InvokeEventHandler        below

#include "dornvex/gui/Controls.h"

// Runs an event handler the way every event reaches the program: an exception leaving it goes
// to Application->HandleException and never on into the toolkit or the system, which cannot
// unwind through their own frames.
void InvokeEventHandler(const TNotifyEvent& handler, TObject* sender) noexcept;
