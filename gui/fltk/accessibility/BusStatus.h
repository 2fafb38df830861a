#pragma once
// Whether the desktop has an assistive technology (a screen reader) enabled: org.a11y.Status's
// IsEnabled or ScreenReaderEnabled on the session bus. False without a session bus, without
// libdbus, with NO_AT_BRIDGE=1, or when the accessibility bus launcher does not answer.
bool AssistiveTechnologyListens();
