#pragma once
// The form class's side of loading a form: the control members and event handlers it binds by
// the names its description uses (TForm::Bind, BindEvent), checked against the form model
// before any window is made, then given the controls made from the model.

#include <functional>
#include <map>
#include <string>

#include "core/FormModel.h"
#include "dornvex/gui/Forms.h"

class TFormBindings {
 public:
  void Member(const std::string& name, TMemberBinding member);
  void Handler(const std::string& name, TNotifyEvent handler);

  // Every described control has a member that can point at it, every member is described and
  // every handler the description names exists; otherwise an EFormDescriptionError naming
  // the line.
  void Check(const TFormModel& form) const;

  // The handler an event names; none for an event without one. After Check.
  TNotifyEvent HandlerFor(const THandlerName& event) const;
  // Stores a control made from its model in its member. After Check.
  void Attach(const TControlModel& described, TControl& control) const;

 private:
  std::map<std::string, TMemberBinding, std::less<>> FMembers;
  std::map<std::string, TNotifyEvent, std::less<>> FHandlers;
};
