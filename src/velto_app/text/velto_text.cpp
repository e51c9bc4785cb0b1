/*
 * Decodes UTF-8 to UTF-16 units in a single pass, taking each sequence's length from its lead byte
 * alone.
 */
#include "velto_app/text/velto_text.h"

#include <cstdint>

namespace VeltoText {

std::wstring widen(std::string_view utf8)
{
    std::wstring out;
    // A sequence never yields more units than it has bytes, so this capacity is enough.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = s[i];
        std::size_t len = 1;
        if (b0 >= 0xF0)
            len = 4;
        else if (b0 >= 0xE0)
            len = 3;
        else if (b0 >= 0x80)
            len = 2; // a stray continuation byte is taken as a two-byte lead
        // This check keeps the continuation reads below inside the buffer.
        if (i + len > n)
            break;
        uint32_t v = b0;
        if (len == 2)
            v = (b0 & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
        else if (len == 3)
            v = (b0 & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
        else if (len == 4)
            v = (b0 & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
        // U+20000 becomes a pair: u is 0x10000, u >> 10 is 0x40, so the units are 0xD840 and
        // 0xDC00.
        if (v > 0xFFFF) {
            const uint32_t u = v - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (u >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 | (u & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(v));
        }
        i += len;
    }
    return out;
}

} // namespace VeltoText
