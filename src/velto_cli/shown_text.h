#pragma once
// Texts that came from outside (Anki's names and fields, replies, manifests, settings) or from
// the learner's own arguments, as the tool prints them on a terminal or in its log: whole, with
// control characters and broken UTF-8 made visible escapes, so no text can move the cursor,
// clear the screen or hide what follows it.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "brisktrace/printable_text.h"

namespace VeltoCli {

inline std::string shown(std::string_view text) { return Text::printable(text, std::numeric_limits<std::size_t>::max()); }

} // namespace VeltoCli
