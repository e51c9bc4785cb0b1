#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "fixture_dictionary_helpers.h"
#include "support/temp_dirs.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/word_index.h"

namespace {

// Indexes built from the database or read from a stored copy.
std::uint64_t indexBuilds() {
    std::uint64_t calls = 0;
    for (const auto& site : Velto::Metrics::snapshot())
        if (site.name == "Segmenter::WordIndex::build" || site.name == "Segmenter::WordIndex::load") calls += site.calls;
    return calls;
}

// The UI thread's analyser and the lookup worker ask for the index of a new database at the
// same moment: it is made once (built or read) and both get the same one.
TEST(WordIndexBuild, ThreadsAskingAtOnceShareOneBuild) {
    const auto dir = TestSupport::tempDir("word-index");
    const std::string copy = (dir / "corpus.db3").string();
    std::filesystem::copy_file(FixtureDictionary::path(), copy);
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<Search::DictSearch>> searches;
    for (int i = 0; i < kThreads; ++i) searches.push_back(std::make_unique<Search::DictSearch>(copy));
    ASSERT_TRUE(searches.front()->JMDICT);

    const std::uint64_t before = indexBuilds();
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<std::shared_ptr<const Segmenter::WordIndex>>> asked;
    for (int i = 0; i < kThreads; ++i)
        asked.push_back(std::async(std::launch::async, [&, i] {
            start.wait();
            return Segmenter::WordIndex::of(*searches[i]);
        }));
    go.set_value();
    std::vector<std::shared_ptr<const Segmenter::WordIndex>> got;
    for (auto& a : asked) got.push_back(a.get());
    ASSERT_NE(got.front(), nullptr);
    for (const auto& index : got) EXPECT_EQ(index, got.front());
    EXPECT_EQ(indexBuilds() - before, 1u);
}

} // namespace
