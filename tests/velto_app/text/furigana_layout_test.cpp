/*
 * Checks how base text and its ruby are placed side by side in slots, using a made-up measuring
 * function instead of a font, so that the expected positions are exact. The layout asks that
 * function for each width, takes the wider of base and ruby as the slot, and centres the narrower
 * one in it. The optional call log shows which texts were measured, at which scale and in which
 * order.
 */
#include "velto_app/text/furigana_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Nihongo::FuriganaSegment;

// Widths by text at scale 1; ruby measured at a scale is that width times the scale.
std::function<float(const std::string&, float)> table(std::map<std::string, float> widths, std::vector<std::string>* calls = nullptr)
{
    // The widths are copied into the returned function, but the log is held by pointer, so the
    // caller's vector must outlive it.
    return [widths, calls](const std::string& text, float scale) {
        if (calls)
            calls->push_back(text + "@" + std::to_string(scale));
        // A text that is not in the table measures 0, so tests that only look at the calls can
        // pass an empty table.
        auto it = widths.find(text);
        return (it == widths.end() ? 0.0f : it->second) * scale;
    };
}

TEST(FuriganaLayout, EmptyInputs)
{
    std::vector<std::string> calls;
    const auto none = VeltoUI::layoutFurigana({}, table({}, &calls), 0.5f, 1, 20);
    EXPECT_TRUE(none.segments.empty());
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_TRUE(calls.empty());

    // With no measuring function the result is empty even though there is a segment; calling an
    // empty std::function would throw.
    const auto noMeasure = VeltoUI::layoutFurigana({{"a", "b"}}, {}, 0.5f, 1, 20);
    EXPECT_TRUE(noMeasure.segments.empty());
    EXPECT_EQ(noMeasure.height, 0);
}

TEST(FuriganaLayout, SlotsAndCentring)
{
    struct Placed {
        float baseX, rubyX, width;
    };
    struct Case {
        std::string name;
        std::vector<FuriganaSegment> segments;
        std::vector<Placed> placed;
        float width;
    };
    const auto measure = table({{"K", 20}, {"KK", 40}, {"r", 10}, {"rrrrrr", 60}, {"a", 20}, {"b", 30}, {"c", 10}});
    // Positions count from the start of the line, not of the slot. For KK over r the ruby is 10 *
    // 0.5 = 5 wide and starts at (40 - 5) / 2 = 17.5. In the mixed case the first slot is 40 wide,
    // so the second starts at 40.
    const std::vector<Case> cases = {
        // 60 * 0.5 = 30 wide ruby over a 20 wide base: the ruby starts the slot.
        {"ruby wider than its base", {{"K", "rrrrrr"}}, {{5, 0, 30}}, 30},
        {"base wider than its ruby", {{"KK", "r"}}, {{0, 17.5f, 40}}, 40},
        {"no ruby", {{"K", ""}}, {{0, 0, 20}}, 20},
        {"three plain segments", {{"a", ""}, {"b", ""}, {"c", ""}}, {{0, 0, 20}, {20, 20, 30}, {50, 50, 10}}, 60},
        {"mixed", {{"KK", "rrrrrr"}, {"a", ""}}, {{0, 5, 40}, {40, 40, 20}}, 60},
    };
    for (const auto& c : cases) {
        const auto l = VeltoUI::layoutFurigana(c.segments, measure, 0.5f, 1, 20);
        // Stops the test on a wrong count, as the loop below indexes both lists.
        ASSERT_EQ(l.segments.size(), c.placed.size()) << c.name;
        for (std::size_t i = 0; i < c.placed.size(); ++i) {
            EXPECT_EQ(l.segments[i].base, c.segments[i].base) << c.name;
            EXPECT_EQ(l.segments[i].ruby, c.segments[i].ruby) << c.name;
            EXPECT_FLOAT_EQ(l.segments[i].baseX, c.placed[i].baseX) << c.name << " " << i;
            EXPECT_FLOAT_EQ(l.segments[i].rubyX, c.placed[i].rubyX) << c.name << " " << i;
            EXPECT_FLOAT_EQ(l.segments[i].width, c.placed[i].width) << c.name << " " << i;
        }
        EXPECT_FLOAT_EQ(l.width, c.width) << c.name;
        EXPECT_FLOAT_EQ(l.height, 31) << c.name; // (0.5 + 1) * 20 + 1
    }
}

TEST(FuriganaLayout, MeasuresBaseBeforeRubyInOrder)
{
    std::vector<std::string> calls;
    // The empty ruby of "a" is never measured, so it leaves no entry in the log.
    VeltoUI::layoutFurigana({{"K", "r"}, {"a", ""}, {"b", "rrrrrr"}}, table({}, &calls), 0.5f, 1, 20);
    const std::vector<std::string> expected = {"K@1.000000", "r@0.500000", "a@1.000000", "b@1.000000", "rrrrrr@0.500000"};
    EXPECT_EQ(calls, expected);
}

TEST(FuriganaLayout, NegativeBaseWidthWithoutRuby)
{
    // A width of -5 is raised to 0, so a slot cannot pull the line backwards.
    const auto l = VeltoUI::layoutFurigana({{"x", ""}}, [](const std::string&, float) { return -5.0f; }, 0.5f, 1, 20);
    ASSERT_EQ(l.segments.size(), 1u);
    EXPECT_EQ(l.segments[0].width, 0);
    EXPECT_EQ(l.width, 0);
}

} // namespace
