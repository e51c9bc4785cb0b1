#include "velto_platform/common/wide_text.h"

#include <cstdint>

namespace Velto::Platform::Win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `i` and advances past it. An ill-formed sequence yields U+FFFD
// for its maximal ill-formed subpart (one replacement per subpart, as Unicode recommends).
char32_t decodeUtf8(std::string_view in, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(in[k]); };
    std::uint8_t lead = byte(i++);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t cp = 0;
    std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;       // no overlong forms
        if (lead == 0xED) high = 0x9F;      // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;       // no overlong forms
        if (lead == 0xF4) high = 0x8F;      // nothing above U+10FFFF
    } else {
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        if (i >= in.size()) return kReplacement;
        std::uint8_t b = byte(i);
        std::uint8_t lo = k == 1 ? low : 0x80;
        std::uint8_t hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return kReplacement; // the offending byte starts the next character
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

char32_t decodeUtf16(std::u16string_view in, std::size_t& i) {
    char32_t unit = in[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i < in.size() && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
            char32_t lowUnit = in[i++];
            return 0x10000 + ((unit - 0xD800) << 10) + (lowUnit - 0xDC00);
        }
        return kReplacement;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return kReplacement;
    return unit;
}

std::size_t utf16Length(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

std::size_t utf8Length(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

char16_t* putUtf16(char32_t cp, char16_t* out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        *out++ = static_cast<char16_t>(cp);
    }
    return out;
}

char* putUtf8(char32_t cp, char* out) {
    auto put = [&](unsigned v) { *out++ = static_cast<char>(static_cast<std::uint8_t>(v)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

// Two passes (measure, then fill) so the result is allocated once at its final size.
std::u16string widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) units += utf16Length(decodeUtf8(utf8, i));
    std::u16string out(units, u'\0');
    char16_t* at = out.data();
    for (std::size_t i = 0; i < utf8.size();) at = putUtf16(decodeUtf8(utf8, i), at);
    return out;
}

std::string narrow(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < utf16.size();) bytes += utf8Length(decodeUtf16(utf16, i));
    std::string out(bytes, '\0');
    char* at = out.data();
    for (std::size_t i = 0; i < utf16.size();) at = putUtf8(decodeUtf16(utf16, i), at);
    return out;
}

} // namespace Velto::Platform::Win32
