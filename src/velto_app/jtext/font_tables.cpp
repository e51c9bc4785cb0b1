/*
 * Reads the tables of an OpenType font held in memory and answers questions about its glyphs:
 * which glyph a code point has, which vertical or localized form replaces it, and how far it
 * advances. FontTables::read locates the tables, then passes one Reader through all the helpers.
 * That Reader's failure flag stays set once raised, the parsing loops stop on it, and read gives
 * no result instead of a partial one. Substitutions take two steps: lookupsFor picks the lookups
 * of a feature and applyLookups reduces them to glyph pairs. The query methods afterwards use only
 * the extracted data, not the font bytes.
 */
#include "velto_app/jtext/font_tables.h"

#include "velto_core/metrics/metrics.h"

#include <algorithm>
#include <map>
#include <string>

namespace JText {
namespace {

// Packs four characters into the number that Reader::u32 gives for the same bytes in the file, so
// "cmap" is 0x636D6170. The parameter accepts only literals of exactly four characters, hence the
// trailing space in "JAN ".
constexpr uint32_t tag(const char (&t)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16
        | static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

// Big-endian reads at absolute offsets; an overrun reads 0 and marks the font as failed,
// so bad offsets inside the tables never need checks of their own.
struct Reader {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    // Never reset, so one test at the end of a series of reads covers them all.
    bool failed = false;

    uint16_t u16(uint64_t offset)
    {
        // Both bytes must lie inside the data: with a size of 6 the last offset that can be read
        // is 4.
        if (offset + 1 >= size) {
            failed = true;
            return 0;
        }
        return static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
    }
    // Reinterprets the bits as two's complement, so 0xFF38 becomes -200.
    int16_t s16(uint64_t offset) { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(uint64_t offset) { return static_cast<uint32_t>(u16(offset)) << 16 | u16(offset + 2); }
};

struct TableRecord {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// Each 12-byte group holds the first code point, the last one and the glyph of the first, which is
// already the form of a Range.
void readCmapFormat12(Reader& r, uint32_t sub, std::vector<FontTables::Range>& ranges)
{
    const uint32_t groups = r.u32(sub + 12);
    // The count comes from the file and may be huge; the failure flag ends the loop once the reads
    // leave the data.
    for (uint32_t g = 0; g < groups && !r.failed; ++g) {
        const uint64_t at = uint64_t{sub} + 16 + 12ull * g;
        ranges.push_back({r.u32(at), r.u32(at + 4), r.u32(at + 8)});
    }
}

// Walks the segments code point by code point and joins neighbours again, so the result has the
// same form as that of format 12.
void readCmapFormat4(Reader& r, uint32_t sub, std::vector<FontTables::Range>& ranges)
{
    // The field stores twice the segment count.
    const uint32_t segCount = r.u16(sub + 6) / 2u;
    const uint64_t endCodes = uint64_t{sub} + 14;
    // The end codes start at 14, and two bytes of padding separate them from the start codes,
    // hence 16.
    const uint64_t startCodes = uint64_t{sub} + 16 + 2ull * segCount;
    const uint64_t idDeltas = startCodes + 2ull * segCount;
    const uint64_t idRangeOffsets = idDeltas + 2ull * segCount;
    for (uint32_t s = 0; s < segCount && !r.failed; ++s) {
        const uint32_t end = r.u16(endCodes + 2ull * s);
        const uint32_t start = r.u16(startCodes + 2ull * s);
        const uint16_t delta = r.u16(idDeltas + 2ull * s);
        const uint64_t rangeOffsetAt = idRangeOffsets + 2ull * s;
        const uint16_t rangeOffset = r.u16(rangeOffsetAt);
        if (end < start)
            continue;
        // 0xFFFF is left out because the table's closing segment uses it as an end marker.
        for (uint32_t c = start; c <= end && c < 0xFFFF && !r.failed; ++c) {
            uint16_t glyph = 0;
            if (rangeOffset == 0) {
                // The sum is meant to wrap at 16 bits: 0x3042 with delta 0xD000 gives 0x10042,
                // thus glyph 0x0042.
                glyph = static_cast<uint16_t>(c + delta);
            } else {
                // The offset counts from the position of its own entry in the idRangeOffset array,
                // not from the start of the subtable. An entry of 0 means no glyph, so the delta
                // is not added to it.
                const uint16_t entry = r.u16(rangeOffsetAt + rangeOffset + 2ull * (c - start));
                if (entry != 0)
                    glyph = static_cast<uint16_t>(entry + delta);
            }
            // Glyph 0 is the missing glyph, and glyphOf answers 0 for unlisted code points anyway,
            // so no range is needed.
            if (glyph == 0)
                continue;
            if (!ranges.empty()) {
                FontTables::Range& last = ranges.back();
                // Extends the last range when the code point follows directly and its distance to
                // the glyph is the same. With 0x41 at glyph 5 and 0x42 at glyph 6, one range from
                // 0x41 to 0x42 starting at glyph 5 is enough.
                if (c == last.last + 1 && static_cast<uint32_t>(glyph) - c == last.glyph - last.first) {
                    last.last = c;
                    continue;
                }
            }
            ranges.push_back({c, c, glyph});
        }
    }
}

void readCmap(Reader& r, uint32_t cmap, std::vector<FontTables::Range>& ranges)
{
    const uint16_t count = r.u16(cmap + 2);
    std::optional<uint32_t> format12, format4;
    for (uint16_t i = 0; i < count && !r.failed; ++i) {
        const uint64_t rec = uint64_t{cmap} + 4 + 8ull * i;
        const uint16_t platform = r.u16(rec);
        const uint16_t encoding = r.u16(rec + 2);
        const uint32_t sub = cmap + r.u32(rec + 4);
        // Platform 0 is Unicode; on platform 3, Windows, encoding 1 covers the Basic Multilingual
        // Plane and 10 all of Unicode.
        const bool acceptable = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!acceptable)
            continue;
        const uint16_t format = r.u16(sub);
        if (format == 12 && !format12)
            format12 = sub;
        else if (format == 4 && !format4)
            format4 = sub;
    }
    // Format 12 is preferred because format 4 cannot describe code points above 0xFFFF.
    if (format12)
        readCmapFormat12(r, *format12, ranges);
    else if (format4)
        readCmapFormat4(r, *format4, ranges);
    // glyphOf does a binary search on the first code point and depends on this order.
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The language system used for Japanese: 'JAN ' under the first of kana, hani, DFLT that has one,
// else that script's default.
std::optional<uint32_t> japaneseLangSys(Reader& r, uint32_t scriptList)
{
    const uint16_t scriptCount = r.u16(scriptList);
    // The outer loop runs over the tags, so their order here decides and not the order in the
    // font. A script's default is tried before the next tag, so a default under kana wins over
    // 'JAN ' under hani.
    for (uint32_t scriptTag : {tag("kana"), tag("hani"), tag("DFLT")}) {
        for (uint16_t i = 0; i < scriptCount && !r.failed; ++i) {
            const uint64_t rec = uint64_t{scriptList} + 2 + 6ull * i;
            if (r.u32(rec) != scriptTag)
                continue;
            const uint32_t script = scriptList + r.u16(rec + 4);
            const uint16_t langCount = r.u16(script + 2);
            for (uint16_t l = 0; l < langCount && !r.failed; ++l) {
                const uint64_t lrec = uint64_t{script} + 4 + 6ull * l;
                if (r.u32(lrec) == tag("JAN "))
                    return script + r.u16(lrec + 4);
            }
            const uint16_t defaultOffset = r.u16(script);
            // An offset of 0 means that the script has no default, and the search goes on.
            if (defaultOffset != 0)
                return script + defaultOffset;
        }
    }
    return std::nullopt;
}

// Collects the indices of the lookups that belong to the features with the given tag, limited to
// the Japanese language system when the font has one.
std::vector<uint16_t> lookupsFor(Reader& r, uint32_t gsub, uint32_t featureTag)
{
    const uint32_t scriptList = gsub + r.u16(gsub + 4);
    const uint32_t featureList = gsub + r.u16(gsub + 6);
    const uint16_t featureCount = r.u16(featureList);

    std::vector<uint16_t> features;
    if (const auto langSys = japaneseLangSys(r, scriptList)) {
        const uint16_t required = r.u16(*langSys + 2);
        // 0xFFFF marks a language system without a required feature.
        if (required != 0xFFFF)
            features.push_back(required);
        const uint16_t count = r.u16(*langSys + 4);
        for (uint16_t i = 0; i < count && !r.failed; ++i)
            features.push_back(r.u16(uint64_t{*langSys} + 6 + 2ull * i));
    } else {
        // With no usable language system, each feature in the font is considered, and the tag test
        // below picks the right ones.
        for (uint16_t i = 0; i < featureCount; ++i)
            features.push_back(i);
    }

    std::vector<uint16_t> lookups;
    for (uint16_t index : features) {
        if (index >= featureCount || r.failed)
            continue;
        const uint64_t rec = uint64_t{featureList} + 2 + 6ull * index;
        if (r.u32(rec) != featureTag)
            continue;
        const uint32_t feature = featureList + r.u16(rec + 4);
        const uint16_t count = r.u16(feature + 2);
        for (uint16_t i = 0; i < count && !r.failed; ++i)
            lookups.push_back(r.u16(uint64_t{feature} + 4 + 2ull * i));
    }
    // Lookups take effect in the order of the font's lookup list, whichever feature names them, so
    // the indices are sorted. Removing duplicates keeps a lookup named by two features from being
    // applied twice.
    std::sort(lookups.begin(), lookups.end());
    lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());
    return lookups;
}

// Returns the covered glyphs so that position k holds the glyph with coverage index k.
// addSingleSubstitution relies on this to match them with its list of substitutes.
std::vector<uint16_t> coverageGlyphs(Reader& r, uint64_t coverage)
{
    std::vector<uint16_t> glyphs;
    const uint16_t format = r.u16(coverage);
    if (format == 1) {
        const uint16_t count = r.u16(coverage + 2);
        for (uint16_t i = 0; i < count && !r.failed; ++i)
            glyphs.push_back(r.u16(coverage + 4 + 2ull * i));
    } else if (format == 2) {
        const uint16_t count = r.u16(coverage + 2);
        for (uint16_t i = 0; i < count && !r.failed; ++i) {
            const uint64_t rec = coverage + 4 + 6ull * i;
            const uint16_t start = r.u16(rec);
            const uint16_t end = r.u16(rec + 2);
            const uint16_t startIndex = r.u16(rec + 4);
            if (end < start)
                continue;
            // A range is placed by its start index: glyphs 10 to 12 with start index 5 need 8
            // slots and fill 5 to 7. Slots that no range fills stay 0.
            const std::size_t need = std::size_t{startIndex} + (end - start) + 1;
            if (glyphs.size() < need)
                glyphs.resize(need, 0);
            for (uint32_t k = 0; k <= static_cast<uint32_t>(end - start); ++k)
                glyphs[startIndex + k] = static_cast<uint16_t>(start + k);
        }
    }
    return glyphs;
}

void addSingleSubstitution(Reader& r, uint64_t sub, std::unordered_map<uint16_t, uint16_t>& map)
{
    const uint16_t format = r.u16(sub);
    const std::vector<uint16_t> coverage = coverageGlyphs(r, sub + r.u16(sub + 2));
    if (format == 1) {
        // Added modulo 65536, so a large delta acts as a negative step.
        const uint16_t delta = r.u16(sub + 4);
        for (uint16_t g : coverage)
            map.emplace(g, static_cast<uint16_t>(g + delta)); // the first mapping of a glyph wins
    } else if (format == 2) {
        const uint16_t count = r.u16(sub + 4);
        // The list of substitutes runs parallel to the coverage, and the shorter of the two sets
        // the limit.
        for (std::size_t k = 0; k < count && k < coverage.size() && !r.failed; ++k)
            map.emplace(coverage[k], r.u16(sub + 6 + 2ull * k));
    }
}

// Follows each glyph through the given lookups in order and returns the (from, to) pairs whose end
// differs from their start, sorted by the first glyph.
std::vector<std::pair<uint16_t, uint16_t>> applyLookups(Reader& r, uint32_t gsub, const std::vector<uint16_t>& lookups)
{
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    if (lookups.empty())
        return pairs;
    const uint32_t lookupList = gsub + r.u16(gsub + 8);
    const uint16_t lookupCount = r.u16(lookupList);

    std::vector<std::unordered_map<uint16_t, uint16_t>> maps;
    for (uint16_t index : lookups) {
        if (index >= lookupCount || r.failed)
            continue;
        const uint64_t lookup = uint64_t{lookupList} + r.u16(uint64_t{lookupList} + 2 + 2ull * index);
        const uint16_t type = r.u16(lookup);
        const uint16_t subCount = r.u16(lookup + 4);
        // The subtables of one lookup share a map, and since the first mapping of a glyph is kept,
        // an earlier subtable takes precedence over a later one.
        std::unordered_map<uint16_t, uint16_t> map;
        for (uint16_t s = 0; s < subCount && !r.failed; ++s) {
            // Type 1 is a single substitution. Type 7 is an extension that only wraps another
            // subtable: its type is at +2 and a 32-bit offset to it, counted from the extension
            // itself, at +4. Other types add nothing to the map.
            const uint64_t sub = lookup + r.u16(lookup + 6 + 2ull * s);
            if (type == 1)
                addSingleSubstitution(r, sub, map);
            else if (type == 7 && r.u16(sub + 2) == 1)
                addSingleSubstitution(r, sub + r.u32(sub + 4), map);
        }
        maps.push_back(std::move(map));
    }

    // Each glyph that some lookup replaces is a possible start, listed once.
    std::vector<uint16_t> keys;
    for (const auto& map : maps)
        for (const auto& [from, to] : map)
            keys.push_back(from);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // The output of one lookup is the input of the next: if the first maps 10 to 20 and the second
    // 20 to 30, the pair for 10 is (10, 30).
    for (uint16_t start : keys) {
        uint16_t glyph = start;
        for (const auto& map : maps)
            if (auto it = map.find(glyph); it != map.end())
                glyph = it->second;
        if (glyph != start)
            pairs.emplace_back(start, glyph);
    }
    return pairs;
}

} // namespace

std::optional<FontTables> FontTables::read(std::span<const uint8_t> fontData)
{
    VELTO_TIMED_SCOPE();
    // The table count at offset 4 is the last thing needed before the directory, and it ends at
    // byte 6.
    if (fontData.size() < 6)
        return std::nullopt;
    Reader r{fontData.data(), fontData.size()};

    std::unordered_map<uint32_t, TableRecord> tables;
    const uint16_t numTables = r.u16(4);
    for (uint16_t i = 0; i < numTables && !r.failed; ++i) {
        // The directory follows a 12-byte header. Each 16-byte record holds tag, checksum, offset
        // and length; the checksum at +4 is not read.
        const uint64_t rec = 12 + 16ull * i;
        tables[r.u32(rec)] = {r.u32(rec + 8), r.u32(rec + 12)};
    }
    // The character map is the one table that must be present, and the unconditional dereference
    // of its offset further down depends on this test. Without one of the others, the fields taken
    // from it keep their initial values.
    if (r.failed || !tables.count(tag("cmap")))
        return std::nullopt;
    auto offsetOf = [&](const char (&t)[5]) -> std::optional<uint32_t> {
        auto it = tables.find(tag(t));
        if (it == tables.end())
            return std::nullopt;
        return it->second.offset;
    };

    FontTables f;
    if (auto head = offsetOf("head"))
        f.unitsPerEm = r.u16(*head + 18);
    if (auto maxp = offsetOf("maxp"))
        f.glyphCount = r.u16(*maxp + 4);
    // Kept beyond this block because the number of full hmtx entries is stored in this table too.
    const auto hhea = offsetOf("hhea");
    if (hhea) {
        f.ascender = r.s16(*hhea + 4);
        f.descender = r.s16(*hhea + 6);
    }
    if (auto os2 = offsetOf("OS/2")) {
        f.typoAscender = r.s16(*os2 + 68);
        f.typoDescender = r.s16(*os2 + 70);
    }

    readCmap(r, *offsetOf("cmap"), f.ranges);

    if (auto gsub = offsetOf("GSUB")) {
        // The pairs are kept as a sorted list and also as a map, which verticalOf searches.
        f.verticalPairs = applyLookups(r, *gsub, lookupsFor(r, *gsub, tag("vert")));
        for (const auto& [from, to] : f.verticalPairs)
            f.vertical[from] = to;
        f.localizedPairs = applyLookups(r, *gsub, lookupsFor(r, *gsub, tag("locl")));
        for (const auto& [from, to] : f.localizedPairs)
            f.localized[from] = to;
    }

    const auto hmtx = offsetOf("hmtx");
    // The glyph count comes from maxp and sets the size of the list, so maxp must have been read
    // before this.
    if (hhea && hmtx && f.glyphCount > 0) {
        const uint16_t longCount = r.u16(*hhea + 34);
        f.advances.resize(f.glyphCount);
        // Only the first longCount glyphs have an advance of their own, and the rest repeat the
        // last one: advances 500 and 600 for four glyphs give 500, 600, 600, 600.
        uint16_t last = 0;
        for (uint32_t i = 0; i < f.glyphCount && !r.failed; ++i) {
            if (i < longCount)
                last = r.u16(uint64_t{*hmtx} + 4ull * i);
            f.advances[i] = last;
        }
    }

    const auto vhea = offsetOf("vhea");
    const auto vmtx = offsetOf("vmtx");
    if (vhea && vmtx && f.glyphCount > 0) {
        const uint16_t longCount = r.u16(*vhea + 34);
        f.verticalMetricsList.resize(f.glyphCount);
        uint16_t lastAdvance = 0;
        for (uint32_t i = 0; i < f.glyphCount && !r.failed; ++i) {
            uint16_t bearing = 0;
            if (i < longCount) {
                lastAdvance = r.u16(uint64_t{*vmtx} + 4ull * i);
                bearing = r.u16(uint64_t{*vmtx} + 4ull * i + 2);
            } else {
                // After the full 4-byte entries the table holds bearings alone, two bytes each,
                // for the remaining glyphs.
                bearing = r.u16(uint64_t{*vmtx} + 4ull * longCount + 2ull * (i - longCount));
            }
            // The bearing goes into the upper 16 bits and the advance into the lower: bearing 120
            // with advance 1000 gives 0x007803E8. The bearing is stored as raw bits, so a negative
            // one must be read back as a signed 16-bit value.
            f.verticalMetricsList[i] = static_cast<uint32_t>(bearing) << 16 | lastAdvance;
        }
    }

    // One overrun in any table discards the whole result, since the reads after it may have
    // returned zeros in place of data.
    if (r.failed)
        return std::nullopt;
    return f;
}

uint16_t FontTables::glyphOf(uint32_t codepoint) const
{
    // Finds the first range that starts after the code point; the one before it is the only
    // candidate. In a range from 0x41 to 0x5A starting at glyph 36, 0x43 gives 38.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), codepoint,
                               [](uint32_t c, const Range& range) { return c < range.first; });
    if (it == ranges.begin())
        return 0;
    --it;
    // The code point lies in a gap between two ranges, or after the last one.
    if (it->last < codepoint)
        return 0;
    return static_cast<uint16_t>(codepoint + it->glyph - it->first);
}

// A result of 0 means that the glyph has no vertical form, so the caller keeps the glyph it has.
uint16_t FontTables::verticalOf(uint16_t glyph) const
{
    auto it = vertical.find(glyph);
    return it == vertical.end() ? 0 : it->second;
}

// As in verticalOf, 0 means that there is no replacement.
uint16_t FontTables::localizedOf(uint16_t glyph) const
{
    auto it = localized.find(glyph);
    return it == localized.end() ? 0 : it->second;
}

uint16_t FontTables::horizontalAdvance(uint16_t glyph) const
{
    // A glyph without an entry, or a font without horizontal metrics, gets an advance of one em.
    return glyph < advances.size() ? advances[glyph] : unitsPerEm;
}

uint32_t FontTables::verticalMetrics(uint16_t glyph) const
{
    // Packed as in read: the fallback has one em in the lower half as the advance and 0 in the
    // upper half as the bearing.
    return glyph < verticalMetricsList.size() ? verticalMetricsList[glyph] : unitsPerEm;
}

} // namespace JText
