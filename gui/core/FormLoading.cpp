// The toolkit-free part of TForm: binding by name and loading the description. Every backend's
// dornvex_gui carries it; the backend adds the window and its controls (TForm::Realise).

#include <string>
#include <utility>

#include "core/FormBinding.h"
#include "core/FormDescription.h"
#include "core/FormModel.h"
#include "dornvex/gui/Forms.h"
#include "media/Resources.h"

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
  const std::vector<TControl*> controls = Realise(model);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    TControl& control = *controls[i];
    const TControlModel& described = model.Controls[i];
    control.Name(described.Name);
    control.FTabOrder = described.TabOrder;
    FBindings->Attach(described, control);
  }
}
