#pragma once
// What the closed drop-down and its dropped list share: how an item's text is drawn, and the
// keys that move through the items.

#include <string>

namespace classic {

// A line of the classic look, in design pixels.
inline constexpr int LineThickness = 1;

// The width of a scroll arrow and of the drop button, in design pixels.
inline constexpr int ScrollButtonWidth = 16;

// Draws an item's text in the current colour and the UI font, 1 px in from the box's left edge
// and centred in its height, clipped to the box (design pixels).
void DrawItemText(const std::string& text, int x, int y, int w, int h);

// Where a navigation key (arrows, Home/End, PgUp/PgDn) moves the choice from `current` among
// `count` items, a page being `page` rows; NotANavigationKey for other keys.
inline constexpr int NotANavigationKey = -2;
int NavigatedIndex(int current, int key, int count, int page);

// The printable character the current key event typed, or 0.
char TypedChar();

// Whether the current key event opens or closes the list: F4, Alt+Down or Alt+Up.
bool IsDropKey();

}  // namespace classic
