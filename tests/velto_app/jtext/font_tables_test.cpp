/*
 * Feeds small fonts built in memory to the table reader and checks the character ranges, metrics
 * and substitution pairs it returns. Most cases are rows in a table: each builds a font with one
 * feature of interest, reads it and compares the whole result with the expected lists. Lookups by
 * code point or glyph are checked as well, including the answers for input outside the data. Fonts
 * need a usable directory and a cmap to be accepted, so the substitution and metrics fonts carry a
 * small kana map too.
 */
#include "velto_app/jtext/font_tables.h"

#include "font_builder_helpers.h"

#include <gtest/gtest.h>

#include <span>

namespace {

using namespace FontBuilder;
using JText::FontTables;

// Callers often pass a temporary font and use the result after it is gone, so the returned tables
// must not refer back to the bytes.
std::optional<FontTables> readBytes(const Bytes& b)
{
    return FontTables::read(std::span<const uint8_t>(b.data(), b.size()));
}

// Maps three code points through the delta alone: 0x3041 to glyph 100, 0x3042 to 101 and 0x3043 to
// 102.
Bytes kanaCmap4()
{
    return cmapFormat4({{0x3041, 0x3043, static_cast<int16_t>(100 - 0x3041), {}}});
}

// Covers what makes a read fail, and the defaults used when only a cmap is there: a 1000-unit em,
// which also serves as the advance in both directions.
TEST(FontTables, RejectsShortDataAndFontsWithoutCmap)
{
    EXPECT_FALSE(readBytes({}));
    EXPECT_FALSE(readBytes({0, 1, 0, 0, 0}));
    EXPECT_FALSE(readBytes(font({{"head", head(1000)}})));
    const Bytes ok = font({{"cmap", cmap({{3, 1, kanaCmap4()}})}});
    const auto tables = readBytes(ok);
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->unitsPerEm, 1000); // no head: the default
    EXPECT_EQ(tables->glyphOf(0x3042), 101);
    EXPECT_EQ(tables->horizontalAdvance(5), 1000);
    EXPECT_EQ(tables->verticalMetrics(5), 1000u);
    // A directory that claims more tables than the data holds.
    Bytes cut = ok;
    // Bytes 4 and 5 of the file hold the table count. Forty records would need 12 + 16 * 40 = 652
    // bytes, far more than this font has.
    set16(cut, 4, 40);
    EXPECT_FALSE(readBytes(cut));
}

// The expected ranges are sorted and pair consecutive code points with consecutive glyphs. The
// closing 0xFFFF segment that the builder adds must not show up in them.
TEST(FontTables, CmapSubtableChoiceAndRanges)
{
    struct Case {
        std::string name;
        std::vector<Encoding> encodings;
        std::vector<FontTables::Range> ranges;
    };
    const Bytes f4 = kanaCmap4();
    // The groups are out of order on purpose: the expected result has 0x3041 before 0x4E00.
    const Bytes f12 = cmapFormat12({{0x4E00, 0x4E05, 500}, {0x3041, 0x3041, 7}});
    // In the delta case -0x40 is stored as 0xFFC0, and 0x41 + 0xFFC0 = 0x10001 wraps to glyph 1.
    // In the gap case the ids 100, 101, 105 stop being consecutive at the third, so it gets a
    // range of its own.
    const std::vector<Case> cases = {
        {"format 4", {{3, 1, f4}}, {{0x3041, 0x3043, 100}}},
        {"format 12 preferred over format 4", {{3, 1, f4}, {3, 10, f12}}, {{0x3041, 0x3041, 7}, {0x4E00, 0x4E05, 500}}},
        {"unicode platform accepted", {{0, 3, f4}}, {{0x3041, 0x3043, 100}}},
        {"symbol encoding never used", {{3, 0, f12}, {3, 1, f4}}, {{0x3041, 0x3043, 100}}},
        {"only unacceptable subtables", {{3, 0, f4}, {1, 0, f4}}, {}},
        {"a gap in the glyph ids splits a range", {{3, 1, cmapFormat4({{0x3041, 0x3043, 0, {100, 101, 105}}})}},
         {{0x3041, 0x3042, 100}, {0x3043, 0x3043, 105}}},
        {"glyph 0 in the id array leaves the code point out", {{3, 1, cmapFormat4({{0x61, 0x63, 0, {3, 0, 5}}})}},
         {{0x61, 0x61, 3}, {0x63, 0x63, 5}}},
        {"delta wraps modulo 65536", {{3, 1, cmapFormat4({{0x41, 0x42, static_cast<int16_t>(-0x40), {}}})}},
         {{0x41, 0x42, 1}}},
    };
    for (const auto& c : cases) {
        const auto t = readBytes(font({{"cmap", cmap(c.encodings)}}));
        ASSERT_TRUE(t) << c.name;
        // Stops here on a size mismatch, because the loop below indexes both lists.
        ASSERT_EQ(t->ranges.size(), c.ranges.size()) << c.name;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(t->ranges[i].first, c.ranges[i].first) << c.name;
            EXPECT_EQ(t->ranges[i].last, c.ranges[i].last) << c.name;
            EXPECT_EQ(t->ranges[i].glyph, c.ranges[i].glyph) << c.name;
        }
    }
}

TEST(FontTables, GlyphOfOutsideRanges)
{
    const auto t = readBytes(font({{"cmap", cmap({{3, 10, cmapFormat12({{0x100, 0x10F, 20}, {0x200, 0x20F, 40}})}})}}));
    ASSERT_TRUE(t);
    struct Case {
        uint32_t cp;
        uint16_t glyph;
    };
    // Probes below, between and above the two ranges as well as their edges. Inside a range the
    // glyph is the first one plus the distance: 0x10F gives 20 + 15 = 35.
    for (const Case c : {Case{0x41, 0}, Case{0x100, 20}, Case{0x10F, 35}, Case{0x150, 0}, Case{0x205, 45}, Case{0x210, 0},
                         Case{0x20000, 0}})
        EXPECT_EQ(t->glyphOf(c.cp), c.glyph) << std::hex << c.cp;
}

TEST(FontTables, MetricsTables)
{
    // Five glyphs, but only two full horizontal records and three vertical ones; the other glyphs
    // have just a bearing.
    const Bytes f = font({
        {"cmap", cmap({{3, 1, kanaCmap4()}})},
        {"head", head(2048)},
        {"maxp", maxp(5)},
        {"hhea", hhea(1800, -400, 2)},
        {"hmtx", metrics({{500, 10}, {1000, 20}}, {30, 40, 50})},
        {"vhea", vhea(3)},
        {"vmtx", metrics({{900, 100}, {1000, -50}, {800, 60}}, {70, -80})},
        {"OS/2", os2(880, -120)},
    });
    const auto t = readBytes(f);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->unitsPerEm, 2048);
    EXPECT_EQ(t->glyphCount, 5);
    EXPECT_EQ(t->ascender, 1800);
    EXPECT_EQ(t->descender, -400);
    EXPECT_EQ(t->typoAscender, 880);
    EXPECT_EQ(t->typoDescender, -120);
    // Glyphs 2 to 4 repeat the advance of the last full record, 1000.
    EXPECT_EQ(t->advances, (std::vector<uint16_t>{500, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(t->horizontalAdvance(1), 1000);
    // A glyph past the end of the list gets the em as its advance.
    EXPECT_EQ(t->horizontalAdvance(9), 2048);
    // Packs the bearing into the upper 16 bits and the advance into the lower. The cast to
    // uint16_t keeps a negative bearing from spreading its sign: -50 becomes 0xFFCE.
    auto vm = [](uint16_t advance, int16_t bearing) { return static_cast<uint32_t>(static_cast<uint16_t>(bearing)) << 16 | advance; };
    EXPECT_EQ(t->verticalMetricsList,
              (std::vector<uint32_t>{vm(900, 100), vm(1000, -50), vm(800, 60), vm(800, 70), vm(800, -80)}));
    // Past the last glyph the answer is an advance of one em with a bearing of 0.
    EXPECT_EQ(t->verticalMetrics(7), 2048u);

    // Truncating the data anywhere inside hmtx rejects the font.
    const std::size_t hmtxRecord = 12 + 16 * 4; // directory order: OS/2, cmap, head, hhea, hmtx, ...
    // A directory record holds tag, checksum, offset and length, four bytes each, so the offset
    // starts at byte 8.
    const uint32_t hmtxOffset = static_cast<uint32_t>(f[hmtxRecord + 8]) << 24 | f[hmtxRecord + 9] << 16
        | f[hmtxRecord + 10] << 8 | f[hmtxRecord + 11];
    // The table is 14 bytes long: two 4-byte records and three 2-byte bearings. Each cut keeps the
    // directory whole, so it still names data that is no longer there.
    for (uint32_t cut = hmtxOffset; cut < hmtxOffset + 14; ++cut) {
        const Bytes part(f.begin(), f.begin() + cut);
        EXPECT_FALSE(readBytes(part)) << cut;
    }
}

// The cmap is there because a font without one is rejected before its substitutions could be
// checked.
Bytes substitutionFont(const std::vector<Script>& scripts, const std::vector<Feature>& features,
                       const std::vector<Lookup>& lookups)
{
    return font({{"cmap", cmap({{3, 1, kanaCmap4()}})}, {"GSUB", gsub(scripts, features, lookups)}});
}

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// Checks which features are picked for a script and language, and how their lookups combine into
// one list of glyph pairs.
TEST(FontTables, VerticalAndLocalisedSubstitutions)
{
    // The next two lookups share glyph 20, so the results show which of them ran and whether the
    // second saw the first one's output.
    const Lookup tenToTwenty{1, {singleSubst2(coverage1({10}), {20})}};
    const Lookup twentyToThirty{1, {singleSubst1(coverage1({20}), 10)}};
    const Lookup alternates{3, {singleSubst2(coverage1({11}), {21})}};
    const Lookup extended{7, {extension(1, singleSubst2(coverage2({{40, 42, 0}}), {50, 51, 52}))}};
    // Both subtables cover glyph 60, so the result shows which one was used.
    const Lookup firstWins{1, {singleSubst2(coverage1({60}), {61}), singleSubst2(coverage1({60}), {62})}};

    struct Case {
        std::string name;
        std::vector<Script> scripts;
        std::vector<Feature> features;
        std::vector<Lookup> lookups;
        Pairs vertical;
        Pairs localized;
    };
    // When both lookups run, 10 becomes 20 and then 30, and 20 itself becomes 30, giving {10, 30}
    // and {20, 30}. A lone {20, 30} therefore shows that only the second feature was chosen. In
    // the required feature case the index 1 comes from the required field, as the feature list is
    // empty. In the last case feature 7 and lookup 9 do not exist, and the valid entries beside
    // them still apply.
    const std::vector<Case> cases = {
        {"chained lookups", {{"kana", {{"", 0xFFFF, {0}}}}}, {{"vert", {0, 1}}}, {tenToTwenty, twentyToThirty},
         {{10, 30}, {20, 30}}, {}},
        {"JAN language system wins over the default",
         {{"kana", {{"", 0xFFFF, {0}}, {"JAN", 0xFFFF, {1}}}}},
         {{"vert", {0}}, {"vert", {1}}}, {tenToTwenty, twentyToThirty}, {{20, 30}}, {}},
        {"required feature counts", {{"hani", {{"JAN", 1, {}}}}}, {{"vert", {0}}, {"vert", {1}}},
         {tenToTwenty, twentyToThirty}, {{20, 30}}, {}},
        {"kana before hani", {{"hani", {{"", 0xFFFF, {0}}}}, {"kana", {{"", 0xFFFF, {1}}}}},
         {{"vert", {0}}, {"vert", {1}}}, {tenToTwenty, twentyToThirty}, {{20, 30}}, {}},
        {"none of the scripts: every vert feature", {{"latn", {{"", 0xFFFF, {0}}}}},
         {{"vert", {0}}, {"vert", {1}}}, {tenToTwenty, twentyToThirty}, {{10, 30}, {20, 30}}, {}},
        {"alternate substitution contributes nothing", {{"DFLT", {{"", 0xFFFF, {0}}}}}, {{"vert", {0, 1}}},
         {tenToTwenty, alternates}, {{10, 20}}, {}},
        {"extension lookup and coverage ranges", {{"kana", {{"", 0xFFFF, {0}}}}}, {{"vert", {0}}}, {extended},
         {{40, 50}, {41, 51}, {42, 52}}, {}},
        {"earlier subtable wins within a lookup", {{"kana", {{"", 0xFFFF, {0}}}}}, {{"vert", {0}}}, {firstWins},
         {{60, 61}}, {}},
        {"locl read apart from vert", {{"kana", {{"JAN", 0xFFFF, {0, 1}}}}}, {{"vert", {0}}, {"locl", {1}}},
         {tenToTwenty, extended}, {{10, 20}}, {{40, 50}, {41, 51}, {42, 52}}},
        {"feature index out of range ignored", {{"kana", {{"", 0xFFFF, {0, 7}}}}}, {{"vert", {0, 9}}},
         {tenToTwenty}, {{10, 20}}, {}},
    };
    for (const auto& c : cases) {
        const auto t = readBytes(substitutionFont(c.scripts, c.features, c.lookups));
        ASSERT_TRUE(t) << c.name;
        // Compares complete lists, so an extra pair or a different order fails as well.
        EXPECT_EQ(t->verticalPairs, c.vertical) << c.name;
        EXPECT_EQ(t->localizedPairs, c.localized) << c.name;
        for (const auto& [from, to] : c.vertical)
            EXPECT_EQ(t->verticalOf(from), to) << c.name;
        for (const auto& [from, to] : c.localized)
            EXPECT_EQ(t->localizedOf(from), to) << c.name;
    }
    // A GSUB table with three empty lists is still accepted, and 0 is the answer for a glyph
    // without a substitute.
    const auto t = readBytes(substitutionFont({}, {}, {}));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->verticalOf(10), 0);
    EXPECT_EQ(t->localizedOf(10), 0);
}

} // namespace
