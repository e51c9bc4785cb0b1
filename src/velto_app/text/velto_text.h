#pragma once

#include <string>
#include <string_view>

namespace VeltoText {

// UTF-8 to UTF-16 units without validation: recognised and stored text is trusted to be
// well formed, and a cut character at the end is dropped rather than replaced.
std::wstring widen(std::string_view utf8);

} // namespace VeltoText
