#pragma once
// Small text helpers shared by the lang parser and the text rules; not part of the module's
// public face.
#include <string>
#include <string_view>

namespace VeltoUI::Lang::detail {

// Without leading and trailing spaces and tabs (only those two).
std::string_view trim(std::string_view text);
// The inverse of value unescaping: "\" -> "\\", line feed -> "\n", a space at either end -> "\s".
std::string escape(std::string_view text);
// a-z and "_" (one or more), or "key:" and one or more of a-z, 0-9, "." and "_".
bool validPlaceholderName(std::string_view name);

} // namespace VeltoUI::Lang::detail
