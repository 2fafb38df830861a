/*
 * Shows text in an iconless message box titled with Application's Title.
 */
#include "dornvex/gui/Dialogs.h"

#include "dornvex/gui/Forms.h"
#include "fltk/classic/MessageDialog.h"

void ShowMessage(const std::string& text) {
  RunMessageDialog(Application->Title, text, TDialogIcon::NoIcon);
}
