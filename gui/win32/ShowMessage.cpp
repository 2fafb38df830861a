#include "ShowMessage.h"

#include "Backend.h"

void ShowMessage(const std::string& text) {
  ShowBox(text, 0);
}
