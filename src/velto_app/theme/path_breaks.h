#pragma once
// Where a long path or address breaks to fit a column: after a slash, never inside a run of
// slashes, and only where the line would otherwise run past the column.
#include <functional>
#include <string>
#include <string_view>

namespace PathBreaks {

// `value` with a line break after each slash where the next piece would not fit in `room`
// (as `width` measures text); a room of 0 or less breaks nothing.
std::string broken(std::string_view value, float room, const std::function<float(const std::string&)>& width);

} // namespace PathBreaks
