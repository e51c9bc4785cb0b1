/*
 * Cuts the value into pieces that end in a slash and packs them greedily into lines, measuring the
 * whole joined line each time.
 */
#include "velto_app/theme/path_breaks.h"

namespace PathBreaks {

std::string broken(std::string_view value, float room, const std::function<float(const std::string&)>& width) {
    std::string shown;
    std::string line;
    std::size_t start = 0;
    while (start < value.size()) {
        // Searching from start + 1 keeps a leading slash with its name: "/home/user" splits into
        // "/home/" and "user".
        std::size_t end = value.find('/', start + 1);
        // A run of slashes ("https://") stays whole: a break inside it reads as two paths.
        while (end != std::string_view::npos && end + 1 < value.size() && value[end + 1] == '/') ++end;
        end = end == std::string_view::npos ? value.size() : end + 1;
        const std::string_view piece = value.substr(start, end - start);
        const std::string joined = line + std::string(piece);
        // A piece wider than the room still goes whole on a line of its own; the empty-line test
        // avoids a blank line before it.
        if (!line.empty() && room > 0 && width(joined) > room) {
            shown += line + "\n";
            line = std::string(piece);
        } else {
            line = joined;
        }
        start = end;
    }
    return shown + line;
}

} // namespace PathBreaks
