#pragma once
// dornvex-cli find: the game folders the finder knows, for -C and for the launcher.

#include <iosfwd>
#include <string>
#include <string_view>

// Prints the game folders (or, with libraries, the Steam libraries searched) one per line, or
// as one JSON object; returns ExitTargetMissing when there is none, after saying so on err.
int RunFind(bool json, bool libraries, std::ostream& out, std::ostream& err);

// text as a JSON string. Bytes that are not UTF-8 become \udc80 to \udcff, the byte plus
// 0xdc00, as Python's "surrogateescape" reads them: os.fsencode() of the decoded string gives
// the bytes back, whatever the folder is called.
std::string JsonBytesString(std::string_view text);
