/*
 * Works out which glyph stands for a character in vertical or Japanese text and names it by a
 * private code point. Reading the font assigns those aliases once; the lookups afterwards only
 * consult the tables and the alias map.
 */
#include "velto_app/jtext/vertical_font.h"

#include "velto_app/jtext/jtext_layout.h"
#include "velto_core/metrics/metrics.h"

#include <algorithm>

namespace JText {

std::optional<VerticalFont> VerticalFont::read(std::span<const uint8_t> fontData, uint32_t firstAlias)
{
    VELTO_TIMED_SCOPE();
    auto tables = FontTables::read(fontData);
    if (!tables)
        return std::nullopt;

    VerticalFont font;
    font.tables = std::move(*tables);

    std::vector<uint16_t> targets;
    for (const auto& [from, to] : font.tables.verticalPairs)
        targets.push_back(to);
    for (const auto& [from, to] : font.tables.localizedPairs)
        targets.push_back(to);
    std::sort(targets.begin(), targets.end());
    // Vertical and localised forms can share a glyph; sorting and removing repeats gives each
    // glyph one alias, in glyph order.
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

    uint32_t cursor = firstAlias;
    for (uint16_t target : targets) {
        // Never hand out a private code point the font itself maps.
        while (font.tables.glyphOf(cursor) != 0)
            ++cursor;
        font.aliases.emplace_back(cursor, target);
        font.aliasOf[target] = cursor;
        ++cursor;
    }
    return font;
}

VerticalGlyph VerticalFont::glyph(uint32_t codepoint) const
{
    VerticalGlyph answer;
    answer.codepoint = codepoint;
    uint16_t working = tables.glyphOf(codepoint);
    // Glyph 0 means the font lacks the character: it stays itself, upright, one em tall.
    if (working == 0)
        return answer;

    const float upm = static_cast<float>(tables.unitsPerEm);
    // Localisation goes first so that the vertical form is looked up from the localised glyph.
    if (uint16_t local = tables.localizedOf(working)) {
        if (auto it = aliasOf.find(local); it != aliasOf.end()) {
            answer.codepoint = it->second;
            answer.substituted = true;
            working = local;
        }
    }

    const int orientation = verticalOrientation(codepoint);
    auto rotated = [&] {
        answer.rotated = true;
        answer.advance = static_cast<float>(tables.horizontalAdvance(working)) / upm;
        answer.topBearing = -1;
        return answer;
    };
    // These turn even when the font lists a vertical form for them.
    if (orientation == 1)
        return rotated();

    if (uint16_t vert = tables.verticalOf(working)) {
        if (auto it = aliasOf.find(vert); it != aliasOf.end()) {
            answer.codepoint = it->second;
            answer.substituted = true;
            working = vert;
        }
    } else if (orientation == 3) {
        return rotated();
    }

    // The low half is the advance, the high half the signed top bearing: 0x003203E8 at 1000 units
    // per em gives 1.0 and 0.05.
    const uint32_t m = tables.verticalMetrics(working);
    answer.rotated = false;
    answer.advance = static_cast<float>(m & 0xFFFF) / upm;
    answer.topBearing = tables.verticalMetricsList.empty()
        ? -1.0f
        : static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(m >> 16))) / upm;
    return answer;
}

std::string VerticalFont::japaneseForms(std::string_view utf8) const
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = utf8CharLength(static_cast<unsigned char>(utf8[i]));
        if (i + len > utf8.size()) {
            out.append(utf8.substr(i)); // a cut tail stays as it is
            break;
        }
        const std::string_view ch = utf8.substr(i, len);
        const auto cps = codepoints(ch);
        uint32_t alias = 0;
        if (cps.size() == 1) {
            if (uint16_t g = tables.glyphOf(cps[0])) {
                if (uint16_t local = tables.localizedOf(g)) {
                    if (auto it = aliasOf.find(local); it != aliasOf.end())
                        alias = it->second;
                }
            }
        }
        if (alias != 0) {
            // Writes the alias as three UTF-8 bytes, which fits U+0800 to U+FFFF: U+E000 becomes
            // EE 80 80.
            out.push_back(static_cast<char>(0xE0 | (alias >> 12)));
            out.push_back(static_cast<char>(0x80 | ((alias >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (alias & 0x3F)));
        } else {
            out.append(ch);
        }
        i += len;
    }
    return out;
}

float VerticalFont::emOfSize() const
{
    // The descender is normally negative, so subtracting adds its depth: 1160 and -288 give 1448,
    // and 1000 units per em make 0.69.
    const int h = tables.ascender - tables.descender;
    return h > 0 ? static_cast<float>(tables.unitsPerEm) / static_cast<float>(h) : 1.0f;
}

float VerticalFont::emCentreOfSize() const
{
    const int h = tables.ascender - tables.descender;
    if (h <= 0)
        return 0.5f;
    // With typographic values 880 and -120 the middle is 380, so (1160 - 380) / 1448 is about
    // 0.54.
    return (static_cast<float>(tables.ascender) - (tables.typoAscender + tables.typoDescender) * 0.5f)
        / static_cast<float>(h);
}

} // namespace JText
