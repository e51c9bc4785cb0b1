/*
 * Stateless helpers that convert and count text, look for Japanese in it and bound a set of
 * points. hasJapanese widens its input and tests it unit by unit with isJapaneseChar, while
 * utf8CharCount walks the raw bytes without converting.
 */
#include "velto_app/text/popup_text.h"

#include "velto_app/text/velto_text.h"

#include <algorithm>
#include <cstdint>

namespace PopupText {

// The lead byte alone sets the step and the bytes after it are not checked: 61 C3 A9 E6 97 A5
// steps by 1, 2 and 3 and counts as 3.
int utf8CharCount(const char* utf8)
{
    if (!utf8)
        return 0;
    int count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        int step = 1;
        if (*p >= 0xF0)
            step = 4;
        else if (*p >= 0xE0)
            step = 3;
        else if (*p >= 0x80)
            step = 2;
        ++count;
        // A lead byte that promises more bytes than remain: stop at the terminator.
        for (int k = 0; k < step && *p; ++k)
            ++p;
    }
    return count;
}

std::wstring utf8ToWide(const std::string& utf8)
{
    return VeltoText::widen(utf8);
}

std::string wideToUtf8(const std::wstring& wide)
{
    std::string out;
    // Three bytes per unit is the most that can be written, since a surrogate pair turns two units
    // into four bytes.
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // The input is taken as UTF-16 units; bits above the sixteenth are cut off.
        const uint32_t u = static_cast<uint32_t>(wide[i]) & 0xFFFF;
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()
                   && (static_cast<uint32_t>(wide[i + 1]) & 0xFFFF) >= 0xDC00
                   && (static_cast<uint32_t>(wide[i + 1]) & 0xFFFF) <= 0xDFFF) {
            const uint32_t low = static_cast<uint32_t>(wide[i + 1]) & 0xFFFF;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            // The low half is already used; without this step it would be written again as a lone
            // surrogate.
            ++i;
        } else {
            // Lone surrogates are kept as their own three-byte value: nothing is dropped.
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// Starting from the first point, not from zero, keeps the origin out of the box: (5, 8) and (2,
// 10) give x 2, y 8, width 3, height 2. A single point gives a box of no size.
TextBox boxAround(const std::vector<std::pair<float, float>>& points)
{
    TextBox box;
    if (points.empty())
        return box;
    float minX = points[0].first, maxX = points[0].first;
    float minY = points[0].second, maxY = points[0].second;
    for (const auto& [x, y] : points) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    box.x = minX;
    box.y = minY;
    box.width = maxX - minX;
    box.height = maxY - minY;
    return box;
}

// The last range holds the high surrogates of 0x20000 to 0x3FFFF, so a rare kanji is caught by its
// first unit. The middle dot 0x30FB is left out, so it does not make a text Japanese by itself.
// The kanji ranges are shared with Chinese, which therefore passes too.
bool isJapaneseChar(wchar_t unit)
{
    const uint32_t c = static_cast<uint32_t>(unit);
    return (c >= 0x3041 && c <= 0x309F)
        || (c >= 0x30A1 && c <= 0x30FF && c != 0x30FB)
        || (c >= 0x3005 && c <= 0x3007)
        || (c >= 0x3400 && c <= 0x4DBF)
        || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF66 && c <= 0xFF9F)
        || (c >= 0xD840 && c <= 0xD8BF);
}

bool hasJapanese(const std::string& utf8)
{
    const std::wstring wide = VeltoText::widen(utf8);
    return std::any_of(wide.begin(), wide.end(), isJapaneseChar);
}

} // namespace PopupText
