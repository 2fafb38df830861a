/*
 * Runs the patch and shows its message, staying silent when that is empty.
 */
#include "ApplyResolution.h"

#include "ShowMessage.h"

void ApplyResolution(const std::string& caption) {
  const TPatchOutcome outcome = PatchResolution(caption, PlatformFileRoutines());
  if (!outcome.Message.empty()) ShowMessage(outcome.Message);
}
