// The application object's handling of its forms, the same on every backend: the first form
// created becomes the main form, and a main form that cannot be created ends the program.
#include <cstdlib>

#include "dornvex/gui/Forms.h"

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
