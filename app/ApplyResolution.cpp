/*
 * Finishes the patch first, then shows the outcome's message unless it is empty.
 */
#include "ApplyResolution.h"

#include "PatchCommand.h"
#include "dornvex/gui/Dialogs.h"

void ApplyResolution(const std::string& caption) {
  const TPatchOutcome outcome = PatchCaption(caption, PlatformFileRoutines());
  if (!outcome.Message.empty()) ShowMessage(outcome.Message);
}
