/*
 * Keeps a form's control members and event handlers in two maps keyed by name and matches them
 * with a form model. The maps are filled first; Check then compares them with the model and throws
 * at the first mismatch. HandlerFor and Attach come after it and look names up with at(), which
 * throws std::out_of_range for a name Check would have refused.
 */
#include "core/FormBinding.h"

#include <algorithm>
#include <utility>

void TFormBindings::Member(const std::string& name, TMemberBinding member) {
  // Binding a name a second time replaces the earlier binding.
  FMembers[name] = std::move(member);
}

void TFormBindings::Handler(const std::string& name, TNotifyEvent handler) {
  FHandlers[name] = std::move(handler);
}

void TFormBindings::Check(const TFormModel& form) const {
  for (const TControlModel& control : form.Controls) {
    const THandlerName& onClick = control.OnClick;
    if (!onClick.Name.empty() && !FHandlers.contains(onClick.Name)) {
      throw EFormDescriptionError(onClick.Line, "OnClick: the form has no handler " + onClick.Name);
    }
    const auto member = FMembers.find(control.Name);
    if (member == FMembers.end()) {
      throw EFormDescriptionError(control.Line, "the form declares no member " + control.Name);
    }
    const std::string_view className = ClassNameOf(control.Class);
    if (!member->second.Holds(className)) {
      throw EFormDescriptionError(control.Line, "the form's member " + control.Name + " is not a " +
                                                    std::string(className));
    }
  }
  // The other direction: a bound member without a control would never be given one. No control's
  // line fits this error, so it carries the form's.
  for (const auto& entry : FMembers) {
    const std::string& name = entry.first;
    if (std::ranges::none_of(form.Controls,
                             [&](const TControlModel& control) { return control.Name == name; })) {
      throw EFormDescriptionError(
          form.Line, "the form declares " + name + ", which its description does not have");
    }
  }
}

TNotifyEvent TFormBindings::HandlerFor(const THandlerName& event) const {
  return event.Name.empty() ? TNotifyEvent() : FHandlers.at(event.Name);
}

void TFormBindings::Attach(const TControlModel& described, TControl& control) const {
  FMembers.at(described.Name).Store(control);
}
