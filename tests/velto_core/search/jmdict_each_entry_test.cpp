#include <gtest/gtest.h>

#include <map>

#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_helpers.h"

TEST(JmdictEachEntry, GivesEveryEntryWithItsCommonMarkAndCodes) {
    const auto path = (TestCorpus::tempDir("each-entry") / "corpus.db3").string();
    TestCorpus::buildWords(path);
    Search::DictSearch search(path);
    ASSERT_TRUE(search.JMDICT);
    std::map<std::uint32_t, std::pair<bool, Search::StringList>> seen;
    search.JMDICT->each_entry([&](std::uint32_t id, bool common, const Search::StringList& pos) {
        seen[id] = {common, pos};
    });
    EXPECT_EQ(seen.size(), search.JMDICT->entry_count());
    for (const auto& [id, entry] : seen) {
        EXPECT_EQ(entry.first, search.JMDICT->common_by_id(id)) << id;
        EXPECT_EQ(entry.second, search.JMDICT->pos_by_id(id)) << id;
    }
}
