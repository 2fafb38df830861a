#pragma once
// JSON text for dornvex-cli's reports.

#include <string>
#include <string_view>

// text as a JSON string, quotes included. Bytes that are not UTF-8 are written as the escapes
// \udc80 to \udcff, one per byte (code points U+DC80 to U+DCFF, which UTF-8 text never holds),
// as Python's "surrogateescape" reads them: os.fsencode() of the decoded string gives a folder
// name's bytes back exactly.
std::string JsonString(std::string_view text);
