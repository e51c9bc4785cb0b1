/*
 * Checks how JSON from a peer is measured, parsed and summarised. The nesting depth is counted on
 * the raw text, parse refuses text beyond the depth limit or not valid JSON and gives a reason,
 * and summary turns a parsed value into a short printable line.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto_core/maintenance/peer_json.h"

namespace {

std::string nested(int depth, const std::string& open = "[", const std::string& close = "]") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// Brackets inside strings do not count, so an escaped quote must not end a string and an escaped
// backslash must not hide its closing quote. Closers without an opener never take the depth below
// zero: "]]]][[" still gives 2.
TEST(PeerJson, DepthCountsStructureOutsideStrings) {
    const struct {
        std::string text;
        int depth;
    } cases[] = {
        {"1", 0},
        {"[]", 1},
        {R"({"a":[1,{"b":[]}]})", 4},
        {R"(["[[[[", "\"[[["])", 1},
        {R"({"a":"\\"} )", 1},
        {"]]]][[", 2},
        {nested(600), 600},
    };
    for (const auto& c : cases) EXPECT_EQ(PeerJson::nestingDepth(c.text), c.depth) << c.text.substr(0, 40);
}

TEST(PeerJson, DeepValuesAreRefusedWithTheirReason) {
    std::string why;
    // The limit is inclusive: 512 levels parse, 513 do not.
    EXPECT_FALSE(PeerJson::parse(nested(PeerJson::kMaxDepth), &why).is_discarded());
    EXPECT_TRUE(PeerJson::parse(nested(PeerJson::kMaxDepth + 1), &why).is_discarded());
    EXPECT_EQ(why, "nested deeper than 512 levels");
    // The reply that took the bridge down: an error of a hundred thousand levels.
    const std::string hostile = R"({"result":null,"error":)" + nested(100000) + "}";
    EXPECT_TRUE(PeerJson::parse(hostile, &why).is_discarded());
    EXPECT_TRUE(PeerJson::parse("{\"a\":", &why).is_discarded());
    EXPECT_EQ(why, "not valid JSON");
}

TEST(PeerJson, SummaryIsShortAndPrintable) {
    const struct {
        nlohmann::json value;
        std::string text;
    } cases[] = {
        {"collection is not available", "collection is not available"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {nlohmann::json::array({1, 2, 3}), "a list (3 values)"},
        {nlohmann::json::object({{"a", 1}}), "an object (1 members)"},
        {42, "42"},
        {true, "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(PeerJson::summary(c.value), c.text);
    EXPECT_LE(PeerJson::summary(std::string(100000, 'x')).size(), 203u);
}

} // namespace
