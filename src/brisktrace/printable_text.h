#pragma once
// Texts from outside (peer replies, archive member names, file names, commands from other
// processes) made safe to show in a message, a log line or on a terminal: control characters
// and broken UTF-8 become visible escapes, and the text is cut to a length a line can carry.
// It lives beside the logger so that every library that logs can use it.
#include <cstddef>
#include <string>
#include <string_view>

namespace Text {

// C0 and C1 controls, DEL and bytes that are not UTF-8 as "\xNN" (newline and tab as "\n" and
// "\t"); cut at a character boundary after at most maxBytes of output, with "..." appended.
std::string printable(std::string_view text, std::size_t maxBytes = 200);
// A whole log line made safe the same way, keeping its line breaks and tabs, never cut. The
// logger passes every line through it, so that no text a line carries (a setting, a reply, a
// file name) puts a control character into the log or onto the terminal.
std::string loggable(std::string_view text);

} // namespace Text
