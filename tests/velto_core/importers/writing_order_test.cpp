#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/writing_order.h"
#include "velto_core/text/morpheme_bounds.h"

namespace {

using Strings = std::vector<std::string>;

// The file lists each writing on a line of its own, the rare ones first where they sort first.
constexpr const char* kFile = "観る [みる] /(v1,vt) to see/to look/(P)/\n"
                              "見る [みる] /(v1,vt) to see/to look/(P)/\n"
                              "逢う [あう] /(v5u,vi) to meet/(P)/\n"
                              "会う [あう] /(v5u,vi) to meet/(P)/\n"
                              "会議 [かいぎ] /(n) meeting/(P)/\n"
                              "会社 [かいしゃ] /(n) company/(P)/\n"
                              "此れ [これ] /(pn) (uk) this/(P)/\n";

Strings writingsOf(const std::vector<Import::EdictEntry>& entries, const std::string& reading) {
    for (const auto& e : entries)
        if (e.readings.front() == reading) return e.kanji;
    return {};
}

// Without JMdict's own file the analyser's costs decide (見る costs less than 観る), and a
// writing whose kanji stands in more of the dictionary's words gains (会 of 会議 and 会社
// against 逢); the entry keeps the id of the file's headword.
TEST(WritingOrder, TheCommonWritingComesFirstByTheAnalysersCostsAndKanjiUse) {
    ASSERT_TRUE(MorphemeBounds::available()) << "MeCab with IPADIC (mecab-ipadic-utf8) is installed by the setup";
    auto entries = Import::parseEdict(kFile, "order.utf8");
    const auto before = entries;
    EXPECT_EQ(writingsOf(entries, "みる"), (Strings{"観る", "見る"}));
    EXPECT_STREQ(Import::orderWritings(entries, nullptr), Import::kOrderByCosts);
    EXPECT_EQ(writingsOf(entries, "みる"), (Strings{"見る", "観る"}));
    EXPECT_EQ(writingsOf(entries, "あう"), (Strings{"会う", "逢う"}));
    EXPECT_EQ(writingsOf(entries, "これ"), (Strings{"此れ"}));
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].id, before[i].id);
}

// Where JMdict's file lists the entry, its order stands, the writings it marks common first,
// over what the costs would say.
TEST(WritingOrder, JmdictsOwnOrderDecidesWhereItListsTheEntry) {
    auto entries = Import::parseEdict(kFile, "order.utf8");
    const nlohmann::json jmdict = nlohmann::json::parse(R"({"words": [
        {"kanji": [{"text": "観る", "common": false}, {"text": "見る", "common": true}], "kana": [{"text": "みる"}]},
        {"kanji": [{"text": "逢う", "common": true}, {"text": "会う", "common": true}], "kana": [{"text": "あう"}]}]})");
    EXPECT_STREQ(Import::orderWritings(entries, &jmdict), Import::kOrderByJmdict);
    EXPECT_EQ(writingsOf(entries, "みる"), (Strings{"見る", "観る"}));
    EXPECT_EQ(writingsOf(entries, "あう"), (Strings{"逢う", "会う"}));
}

} // namespace
