#pragma once
// The icon of a box (TApplicationPeer::ShowBox): none for a message, the stop icon for an error.
// Not "None": Xlib defines that as a macro.
enum class TBoxIcon { NoIcon, Stop };
