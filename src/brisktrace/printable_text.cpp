#include "brisktrace/printable_text.h"

namespace Text {

namespace {

// The length of the well-formed UTF-8 sequence at s (0 when it is not one).
std::size_t sequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto tail = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!tail(1) || !tail(2)) return 0;
        if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!tail(1) || !tail(2) || !tail(3)) return 0;
        if (lead == 0xF0 && b(1) < 0x90) return 0;
        if (lead == 0xF4 && b(1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

void addEscape(std::string& out, unsigned char byte) {
    static const char* hex = "0123456789abcdef";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
}

std::string escaped(std::string_view text, std::size_t maxBytes, bool keepBreaks) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        const std::size_t length = sequenceLength(rest);
        std::string piece;
        const auto byte = static_cast<unsigned char>(rest[0]);
        if (length == 0) {
            addEscape(piece, byte);
        } else if (length == 1) {
            if (keepBreaks && (byte == '\n' || byte == '\t')) piece = rest.substr(0, 1);
            else if (byte == '\n') piece = "\\n";
            else if (byte == '\t') piece = "\\t";
            else if (byte < 0x20 || byte == 0x7F) addEscape(piece, byte);
            else piece = rest.substr(0, 1);
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0) {
            // C1 controls (U+0080..U+009F): a terminal takes U+009B as the start of a command.
            addEscape(piece, byte);
            addEscape(piece, static_cast<unsigned char>(rest[1]));
        } else {
            piece = rest.substr(0, length);
        }
        if (out.size() + piece.size() > maxBytes) {
            out += "...";
            return out;
        }
        out += piece;
        i += length == 0 ? 1 : length;
    }
    return out;
}

// Whether a line is printable ASCII, line breaks and tabs only: most log lines, which need no
// escape and are passed on without the walk through the characters.
bool plainAscii(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x7F || (byte < 0x20 && byte != '\n' && byte != '\t')) return false;
    }
    return true;
}

} // namespace

std::string printable(std::string_view text, std::size_t maxBytes) { return escaped(text, maxBytes, false); }

std::string loggable(std::string_view text) {
    if (plainAscii(text)) return std::string(text);
    return escaped(text, static_cast<std::size_t>(-1), true);
}

} // namespace Text
