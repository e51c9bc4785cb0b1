/*
 * Checks an index that finds kanji resembling a given one. It is fed with decompositions into
 * parts and with listed pairs, and find ranks the candidates from both sources by score, best
 * first, up to the given count.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "velto_core/nihongo/look_alikes.h"

namespace {

using Nihongo::KanjiComponents;
using Nihongo::LookAlikes;

std::string kanjiOf(const std::vector<Nihongo::LookAlike>& found) {
    std::string out;
    for (const auto& a : found) out += a.kanji;
    return out;
}

TEST(LookAlikes, SharedPartsAndListedPairsRankTheLookAlikes) {
    LookAlikes index;
    index.addDecomposition(KanjiComponents{U'晴', {"日", "青", "龶", "月"}});
    index.addDecomposition(KanjiComponents{U'清', {"氵", "青", "龶", "月"}});
    index.addDecomposition(KanjiComponents{U'晶', {"日"}});
    index.addDecomposition(KanjiComponents{U'明', {"日", "月"}});
    std::istringstream pairs("晴\t晒\n");
    index.addPairs(pairs);
    index.markLoaded();
    ASSERT_TRUE(index.loaded());

    const auto found = index.find(U'晴', 8);
    EXPECT_EQ(kanjiOf(found), "晒清明晶");   // the listed pair first, then by shared parts
    EXPECT_FLOAT_EQ(found[0].score, 0.9f);
    // Three parts are shared out of five different ones in both kanji. By the same ratio 明 has 2/4
    // and 晶 1/4, which gives the order above.
    EXPECT_FLOAT_EQ(found[1].score, 3.f / 5.f);
    EXPECT_EQ(found[1].sharedParts, (std::vector<std::string>{"青", "龶", "月"}));
    EXPECT_EQ(found[1].otherParts, (std::vector<std::string>{"氵"}));
    EXPECT_EQ(found[1].codePoint, static_cast<std::uint32_t>(U'清'));
    EXPECT_EQ(kanjiOf(index.find(U'晴', 2)), "晒清");
    EXPECT_EQ(kanjiOf(index.find(U'晒', 8)), "晴");   // listed pairs go both ways
    EXPECT_TRUE(index.find(U'猫', 8).empty());
    // 晒 is known only from a pair and has no decomposition, so it is not in the pool.
    EXPECT_EQ(index.pool().size(), 4u);
    // 明 was added last but has the lowest code point of the four.
    EXPECT_EQ(index.pool().front().codePoint, static_cast<std::uint32_t>(U'明'));
    EXPECT_EQ(LookAlikes::literal(U'晴'), "晴");
    EXPECT_EQ(index.jlptLevel(U'晴'), 0);
}

TEST(LookAlikes, ThePublishedLookAlikeListLoads) {
    std::ifstream file(std::string(VELTO_SHARED_DATA_DIR) + "/kanjium/lookalikes.txt");
    // The data file is optional, so its absence skips the test instead of failing it.
    if (!file) GTEST_SKIP() << "look-alike data not present";
    LookAlikes index;
    index.addPairs(file);
    std::size_t withLookAlikes = 0;
    for (char32_t c : std::u32string(U"未末土士人入")) withLookAlikes += index.find(c, 8).empty() ? 0 : 1;
    EXPECT_GE(withLookAlikes, 4u);
}

TEST(LookAlikes, ADatabaseWithoutKanjiDataLoadsNothingButCountsAsLoaded) {
    LookAlikes index;
    EXPECT_FALSE(index.loaded());
    // A failed load still sets loaded(), which therefore tells that loading was tried, not that
    // data was found.
    EXPECT_FALSE(index.load("/nonexistent/corpus.db3"));
    EXPECT_TRUE(index.loaded());
    EXPECT_TRUE(index.pool().empty());
}

} // namespace
