/*
 * Converts text between UTF-8, UTF-16 and UTF-32, with UTF-32 as the middle form: UTF-8 reaches
 * UTF-16 by way of it. One decoder reads UTF-8 for conversion, counting and slicing alike, so code
 * point positions agree among them even in ill-formed text. The functions share no state; each
 * collects errors in a local flag that, once set, stays set to the end of the text.
 */
#include "velto_core/text/unicode_convert.h"

namespace UnicodeConvert::detail {
namespace {

bool isScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Decodes one code point at text[pos]; advances pos past the sequence (one byte on error).
char32_t decodeOne(std::string_view text, std::size_t& pos, bool& bad) {
    // The caller ensures pos < text.size(). The unsigned cast matters because a signed char would
    // make bytes from 0x80 up negative and pass the ASCII test.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; minimum = 0x10000; }
    else { bad = true; ++pos; return kReplacement; }
    // Checked before the loop, so text[pos + i] below stays in range.
    if (pos + length > text.size()) {
        // A truncated sequence: skip the lead and the continuation bytes that are there.
        bad = true;
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            bad = true;
            // Stops at the byte that broke the sequence, which is then decoded afresh: E3 41 42
            // gives U+FFFD, then A and B.
            pos += i;
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    pos += length;
    // Refuses values that needed fewer bytes, as C0 80 (0 < 0x80), and surrogates such as ED A0 80
    // (U+D800). pos is already past the whole sequence, so it yields one replacement.
    if (value < minimum || !isScalar(value)) {
        bad = true;
        return kReplacement;
    }
    return value;
}

// Expects a scalar value, since nothing is checked here; utf32ToUtf8 replaces others first. U+3042
// takes the three-byte branch and gives E3 81 82.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::u32string utf8ToUtf32(std::string_view text, bool strict, bool* invalid) {
    std::u32string out;
    // Each code point uses at least one byte, so this is an upper bound.
    out.reserve(text.size());
    bool bad = false;
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(decodeOne(text, pos, bad));
    // Set before the strict return, so a caller can tell refused text from empty text.
    if (invalid) *invalid = bad;
    if (bad && strict) return {};
    return out;
}

std::string utf32ToUtf8(std::u32string_view text, bool* invalid) {
    std::string out;
    out.reserve(text.size() * 3);
    bool bad = false;
    for (char32_t c : text) {
        if (!isScalar(c)) {
            bad = true;
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    if (invalid) *invalid = bad;
    return out;
}

std::string utf32ToUtf8(char32_t codePoint) { return utf32ToUtf8(std::u32string_view(&codePoint, 1)); }

std::u32string utf16ToUtf32(std::u16string_view text, bool* invalid) {
    std::u32string out;
    out.reserve(text.size());
    bool bad = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600.
            out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // An unpaired surrogate uses up one unit only; the unit after it is read on its own.
            bad = true;
            out.push_back(kReplacement);
        } else {
            out.push_back(unit);
        }
    }
    if (invalid) *invalid = bad;
    return out;
}

std::u16string utf32ToUtf16(std::u32string_view text, bool* invalid) {
    std::u16string out;
    out.reserve(text.size());
    bool bad = false;
    for (char32_t c : text) {
        if (!isScalar(c)) {
            bad = true;
            c = kReplacement;
        }
        if (c >= 0x10000) {
            // Leaves a 20-bit value to split in halves: U+1F600 becomes 0xF600, giving D83D and
            // DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    if (invalid) *invalid = bad;
    return out;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    bool bad = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        decodeOne(text, pos, bad);
        ++count;
    }
    return count;
}

std::string utf8Slice(std::string_view text, std::size_t from, std::size_t to) {
    if (from >= to) return {};
    bool bad = false;
    std::size_t pos = 0;
    std::size_t index = 0;
    // Stays at the end when the text has no code point number `from`, which makes the result empty
    // below.
    std::size_t start = text.size();
    while (pos < text.size() && index < to) {
        if (index == from) start = pos;
        decodeOne(text, pos, bad);
        ++index;
    }
    if (start >= pos) return {};
    // Copies the original bytes, so ill-formed sequences come through unreplaced.
    return std::string(text.substr(start, pos - start));
}

} // namespace UnicodeConvert::detail
