#pragma once
// The main window's layout as the program's own form description gives it (app/Unit1.dfm),
// read through the form model, for the tests that check a window made from it or build one
// like it: a layout change is one edit in the description.

#include <stdexcept>
#include <string>
#include <string_view>

#include "SourceFile.h"
#include "core/FormDescription.h"
#include "core/FormModel.h"

inline const TFormModel& MainFormModel() {
  static const TFormModel model =
      ReadFormModel(ParseFormDescription(ReadSourceText("app/Unit1.dfm")));
  return model;
}

// A control of the main form by name ("Button1"), in design pixels (96 dpi).
inline const TControlModel& MainFormControl(std::string_view name) {
  for (const TControlModel& control : MainFormModel().Controls) {
    if (control.Name == name) return control;
  }
  throw std::logic_error("the main form has no control " + std::string(name));
}
