// The application object over the backend's half (Backend.h): its forms, the first of which is
// the main form, the event loop and the error display; and the message box of Dialogs.h.
#include <cstdlib>
#include <stdexcept>

#include "core/Backend.h"
#include "core/ErrorText.h"
#include "dornvex/gui/Dialogs.h"
#include "dornvex/gui/Forms.h"

namespace {

TApplication TheApplication;

}  // namespace

TApplication* Application = &TheApplication;

TApplication::TApplication() : TComponent(nullptr), FPeer(MakeApplicationPeer()) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  FPeer->Initialize();
}

void TApplication::Run() {
  if (!FMainForm) return;
  if (!FMainForm->Visible()) FMainForm->Show();
  FPeer->Run(*FMainForm, Title);
}

void TApplication::ProcessMessages() {
  FPeer->ProcessMessages();
}

void TApplication::HandleException(const std::exception& error) {
  FPeer->ShowBox(Title, ErrorBoxText(error.what()), TBoxIcon::Stop);
}

void TApplication::FormNotCreated(const std::exception& error) {
  if (FMainForm) return;
  HandleException(error);  // there is no window to go on with
  std::exit(EXIT_FAILURE);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  TForm& added = *form;
  FForms.push_back(std::move(form));
  if (!FMainForm) FMainForm = &added;
  if (added.Visible()) added.Show();
}

void ShowMessage(const std::string& text) {
  Application->FPeer->ShowBox(Application->Title, text, TBoxIcon::NoIcon);
}

void ReportUnhandled(const std::exception* error) noexcept {
  try {
    if (error) {
      Application->HandleException(*error);
    } else {
      Application->HandleException(std::runtime_error("Unknown error"));
    }
  } catch (...) {
    // Nothing is left to tell the user with; the event loop goes on.
  }
}
