// For builds that must not load X libraries at all (DORNVEX_CLI_DISPLAY=none), such as a fully
// static program, where glibc supports loading them only with its own version beside it.
#include "Platform.h"

TNativeResolution NativeResolution() {
  return {std::nullopt, "this dornvex-cli is built without display support"};
}
