#pragma once
// Latin inside Japanese lines: the "://" after a URL's scheme, whose thin strokes the
// recogniser reads as ; or l or | ("https;/l"). Three such characters after a known scheme
// (http, https, ftp, file ...) are "://"; after other letters only where the recogniser
// also weighed ':' for the first and '/' for the other two. After the schemes that always
// take two slashes, a slash lost or a colon read twice is mended too ("https:/example",
// "https;://"), and so are a slash's stroke read twice ("https:]I/") and a colon lost
// ("https//"); there an l after ":/" is
// the host's own letter unless the recogniser weighed the slash as much, and a "!" where it
// weighed ':' is the colon ("https!//"). The line may then change its length, so this rule
// comes after those that keep it.
#include <string>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::SchemeSeparator {

// `choices`: one list per character of `text`; another count counts as none.
std::u32string settled(const std::u32string& text, const LineChoices& choices);

} // namespace Velto::OCR::SchemeSeparator
