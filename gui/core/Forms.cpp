// TForm: binding by name, loading the description into a model, making the described controls
// through the backend's window (Backend.h), and what a form shows of itself.

#include "dornvex/gui/Forms.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/Backend.h"
#include "core/FormBinding.h"
#include "core/FormDescription.h"
#include "core/FormModel.h"
#include "media/Resources.h"

namespace {

// Where the keyboard focus goes when the window opens: the first control in tab order that
// takes it.
const TControlModel* FirstFocusOf(const TFormModel& model) {
  for (const TControlModel& described : model.Controls) {
    if (described.TabOrder >= 0 && described.TabStop && described.Class != TControlClass::Image) {
      return &described;
    }
  }
  return nullptr;
}

// Runs an event handler the way every event reaches the program: an exception leaving it goes
// to Application->HandleException and never on into the toolkit or the system.
void InvokeEventHandler(const TNotifyEvent& handler, TObject* sender) noexcept {
  if (!handler) return;
  try {
    handler(sender);
  } catch (const std::exception& error) {
    ReportUnhandled(&error);
  } catch (...) {
    ReportUnhandled(nullptr);
  }
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner), FBindings(std::make_unique<TFormBindings>()) {
  Application->Initialize();  // the display's scale and the window classes come first
  FPeer = Application->FPeer->MakeForm();
}

TForm::~TForm() = default;

void TForm::BindControl(const std::string& name, TMemberBinding member) {
  FBindings->Member(name, std::move(member));
}

void TForm::BindHandler(const std::string& name, TNotifyEvent handler) {
  FBindings->Handler(name, std::move(handler));
}

void TForm::LoadFromResource(std::string_view resourceName) {
  const auto resource = FindProgramResource(resourceName);
  if (!resource) {
    throw EResNotFound("Resource " + std::string(resourceName) + " not found");
  }
  const std::string_view text(reinterpret_cast<const char*>(resource->data()), resource->size());
  const TFormModel model = ReadFormModel(ParseFormDescription(text));
  FBindings->Check(model);

  Name(model.Name);
  FCaption = model.Caption;
  FVisibleAtStart = model.Visible;
  FPeer->Realise(model);
  const TControlModel* firstFocus = FirstFocusOf(model);
  for (const TControlModel& described : model.Controls) {
    std::unique_ptr<TControl> control = MakeControl(described, &described == firstFocus);
    control->Name(described.Name);
    control->FTabOrder = described.TabOrder;
    FBindings->Attach(described, *control);
    FControls.push_back(std::move(control));
  }
}

std::unique_ptr<TControl> TForm::MakeControl(const TControlModel& described, bool firstFocus) {
  switch (described.Class) {
    case TControlClass::Image: {
      std::unique_ptr<TImage> image(new TImage(this));
      image->FPeer = FPeer->AddImage(described);
      return image;
    }
    case TControlClass::Button: {
      std::unique_ptr<TButton> button(new TButton(this));
      button->OnClick = FBindings->HandlerFor(described.OnClick);
      button->FPeer = FPeer->AddButton(described, firstFocus, [sender = button.get()] {
        InvokeEventHandler(sender->OnClick, sender);
      });
      return button;
    }
    case TControlClass::ComboBox: {
      std::unique_ptr<TComboBox> comboBox(new TComboBox(this));
      comboBox->FPeer = FPeer->AddComboBox(described, firstFocus);
      for (const std::string& item : described.Items) comboBox->Items().Add(item);
      comboBox->ItemIndex(described.ItemIndex);
      return comboBox;
    }
  }
  throw std::logic_error("unknown control class");
}

std::string TForm::Caption() const {
  return FCaption;
}

int TForm::ClientWidth() const {
  return FPeer->ClientWidth();
}

int TForm::ClientHeight() const {
  return FPeer->ClientHeight();
}

bool TForm::Visible() const {
  return FEverShown ? FPeer->Shown() : FVisibleAtStart;
}

void TForm::Show() {
  FPeer->Show({Application->MainForm() == this, Application->Title});
  FEverShown = true;
}

TControl* TForm::ActiveControl() const {
  for (const auto& control : FControls) {
    if (control->Focused()) return control.get();
  }
  return nullptr;
}

std::uintptr_t TForm::Handle() const {
  return FPeer->Handle();
}
