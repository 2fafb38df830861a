#include "FileTexts.h"

std::string LinkRefusalText(std::string_view shown) {
  return std::string(shown) +
         " is a link that another user may have put there, so Dornvex does not follow it; "
         "nothing was changed. Replace the link by the game's file (or a link of your own) "
         "to patch it";
}

std::string NotAFileText(std::string_view shown) {
  return std::string(shown) +
         " is not a file (a folder, device, FIFO or socket has the name), so Dornvex does not "
         "replace it; nothing was changed";
}

std::string HardLinkRefusalText(std::string_view shown, std::string_view remedy) {
  return std::string(shown) +
         " has other names (hard links) in a folder other users may change, so it may be a file "
         "from elsewhere; nothing was changed. " +
         std::string(remedy);
}
