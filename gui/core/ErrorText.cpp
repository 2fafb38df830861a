#include "core/ErrorText.h"

std::string ErrorBoxText(const std::string& errorText) {
  // Compared as unsigned so that the bytes of a UTF-8 ending count as above '.'.
  if (!errorText.empty() && static_cast<unsigned char>(errorText.back()) > '.') {
    return errorText + '.';
  }
  return errorText;
}
