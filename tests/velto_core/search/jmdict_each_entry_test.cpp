/*
 * Checks that one walk over all word entries gives the same common mark, part-of-speech codes and
 * notes as asking for each id separately. The results are keyed by id, so a skipped entry leaves
 * the map smaller than entry_count.
 */
#include <gtest/gtest.h>

#include <map>

#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_helpers.h"

TEST(JmdictEachEntry, GivesEveryEntryWithItsCommonMarkCodesAndNotes) {
    const auto path = (TestCorpus::tempDir("each-entry") / "corpus.db3").string();
    TestCorpus::buildWords(path);
    Search::DictSearch search(path);
    ASSERT_TRUE(search.JMDICT);
    struct Seen {
        bool common;
        Search::StringList pos, info;
    };
    std::map<std::uint32_t, Seen> seen;
    search.JMDICT->each_entry([&](std::uint32_t id, bool common, const Search::StringList& pos,
                                  const Search::StringList& info) { seen[id] = {common, pos, info}; });
    EXPECT_EQ(seen.size(), search.JMDICT->entry_count());
    for (const auto& [id, entry] : seen) {
        EXPECT_EQ(entry.common, search.JMDICT->common_by_id(id)) << id;
        EXPECT_EQ(entry.pos, search.JMDICT->pos_by_id(id)) << id;
        EXPECT_EQ(entry.info, search.JMDICT->relevantInfo_by_id(id)) << id;
    }
}
