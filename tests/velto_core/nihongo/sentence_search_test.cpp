/*
 * Checks which words of a split sentence count towards its difficulty, and how sentences are
 * ordered by how many of those words the learner does not know. The ranking test writes two entry
 * ids to a throwaway notes database, lets KnownWords turn them into word forms, and hands it to
 * rank together with the sentences and their lengths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <unistd.h>

#include "velto_core/nihongo/sentence_search.h"
#include "velto_core/notes/known_words.h"
#include "velto_core/notes/word_notes.h"

namespace {

using Nihongo::SentenceSearch::Word;

Word w(const char* text, const char* reading = "", bool isWord = true) { return Word{text, reading, isWord}; }

TEST(SentenceSearch, CountedWordsSkipFunctionWordsRepeatsAndNonWords) {
    const std::vector<Word> words = {w("猫", "ねこ"), w("が", "が"), w("魚", "さかな"), w("を", "を"),
                                     w("食べる", "たべる"), w("。", "", false), w("猫", "ねこ"), w("です", "です")};
    // The last 猫 is false although it is a content word: the first one has already been counted.
    EXPECT_EQ(Nihongo::SentenceSearch::counted(words),
              (std::vector<bool>{true, false, true, false, true, false, false, false}));
    EXPECT_TRUE(Nihongo::SentenceSearch::counted({}).empty());
}

TEST(SentenceSearch, RankPutsOneUnknownWordFirstThenNoneThenMore) {
    const auto dir = std::filesystem::temp_directory_path() / ("velto-rank-" + std::to_string(::getpid()));
    const std::string db = (dir / "userdict.db3").string();
    // The learner knows 猫 (by its writing) and 食べる (by its reading).
    Notes::notesAddWord(db, 1, 0);
    Notes::notesAddWord(db, 2, 0);
    Notes::KnownWords known(db);
    known.setEntryForms([](std::uint32_t id) {
        return id == 1 ? std::vector<std::string>{"猫"} : std::vector<std::string>{"たべる"};
    });
    const std::vector<std::vector<Word>> sentences = {
        {w("犬", "いぬ"), w("が", "が"), w("魚", "さかな"), w("を", "を"), w("食べる", "たべる")},   // 2 unknown
        {w("猫", "ねこ"), w("が", "が"), w("食べる", "たべる")},                                    // 0 unknown
        {w("猫", "ねこ"), w("が", "が"), w("魚", "さかな"), w("を", "を"), w("食べる", "たべる")},   // 1 unknown
        {w("猫", "ねこ"), w("は", "は"), w("犬", "いぬ")},                                          // 1 unknown, shorter
        {},                                                                                     // nothing to count
    };
    // Lengths break ties, shorter first: sentences 3 and 2 both have one unknown word (4 before
    // 9), while 4 and 1 have none (0 before 6).
    const std::vector<std::uint64_t> lengths = {9, 6, 9, 4, 0};
    EXPECT_EQ(Nihongo::SentenceSearch::rank(sentences, lengths, known), (std::vector<std::size_t>{3, 2, 4, 1, 0}));
    std::filesystem::remove_all(dir);
}

} // namespace
