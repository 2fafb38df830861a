#include "ShowMessage.h"

#include "Forms.h"
#include "MessageDialog.h"

void ShowMessage(const std::string& text) {
  RunMessageDialog(Application->Title, text, TDialogIcon::NoIcon);
}
