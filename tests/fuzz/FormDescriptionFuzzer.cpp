// Any text given to the form description reader yields a tree or an EFormDescriptionError:
// no crash, no other exception, no hang, no runaway memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/FormDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    ParseFormDescription(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EFormDescriptionError&) {
  }
  return 0;
}
