/*
 * Compares text that was read with its reference, character by character. Both entry points first
 * pass their two strings through normalised(), so the comparing is done on code points, and then
 * run the same edit-distance recurrence. countErrors() keeps two rows because it needs the total
 * alone, while misreads() keeps the table and walks it back to name each edit.
 */
#include "char_error.h"

#include <algorithm>
#include <vector>

namespace BenchOcr {

namespace {

std::u32string normalised(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask strips the length bits from the lead byte: E6 99 B4 starts as 6, grows to
        // 0x199, then to 0x6674.
        char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        i += length;
        if (cp == U' ' || cp == U'\n' || cp == U'\t' || cp == U'\r' || cp == 0x3000) continue;
        // Full-width １ (U+FF11) becomes 0xFF11 - 0xFF01 + 0x21 = 0x31, the ASCII 1.
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + 0x21;
        out.push_back(cp);
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000) {
        out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

} // namespace

std::vector<Misread> misreads(const std::string& read, const std::string& reference) {
    const std::u32string a = normalised(read), b = normalised(reference);
    // The whole table, for the walk back; a capture holds a few hundred characters at most.
    std::vector<std::vector<long>> d(a.size() + 1, std::vector<long>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<long>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<long>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
    }
    std::vector<Misread> out;
    for (std::size_t i = a.size(), j = b.size(); i > 0 || j > 0;) {
        // The diagonal is tried first, so a tie goes to substitutions: BA read as AB costs 2 and
        // yields B>A and A>B, not a drop and an addition.
        if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
            if (a[i - 1] != b[j - 1]) out.push_back({utf8(b[j - 1]), utf8(a[i - 1])});
            --i, --j;
        } else if (j > 0 && d[i][j] == d[i][j - 1] + 1) {
            out.push_back({utf8(b[j - 1]), {}});
            --j;
        } else {
            // Here i is above 0: along row 0 each cell is one more than its left neighbour, so the
            // branch above takes those.
            out.push_back({{}, utf8(a[i - 1])});
            --i;
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

ErrorCount countErrors(const std::string& read, const std::string& reference) {
    const std::u32string a = normalised(read), b = normalised(reference);
    std::vector<long> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<long>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<long>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const long substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
        }
        // The finished row becomes previous, which is why the result is taken from there; with
        // nothing read the loop is skipped and previous still ends in the reference's length.
        std::swap(previous, current);
    }
    return {previous[b.size()], static_cast<long>(b.size())};
}

} // namespace BenchOcr
