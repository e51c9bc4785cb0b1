// The learner's own data keeps pointing at its dictionary entries after a dictionary update:
// entry ids come from headwords, so an update that edits an entry's meanings keeps its id,
// and the word list read after the update names the edited entry.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/notes/word_notes.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/search_helpers.h"

namespace {

const char* kBefore =
    "食べる [たべる] /(v1,vt) (1) to eat/(v1,vt) (2) to live on/(P)/\n"
    "橋 [はし] /(n) bridge/(P)/\n"
    "生 [なま] /(n) raw/\n"
    "生 [なま] /(adj-na) unprofessional/\n";
// The update edits the meanings of 食べる and 生 (both), adds a word, and moves a line.
const char* kAfter =
    "赤い [あかい] /(adj-i) red/(P)/\n"
    "橋 [はし] /(n) bridge/(P)/\n"
    "食べる [たべる] /(v1,vt) (1) to eat; to have a meal/(v1,vt) (2) to live on (e.g. a salary)/(P)/\n"
    "生 [なま] /(n) raw; uncooked/\n"
    "生 [なま] /(adj-na) unprofessional; amateur/\n";

void importText(const std::string& db, const std::string& text) {
    const std::string edict = db + ".edict";
    std::ofstream(edict) << text;
    SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(corpus);
    Search::Schema::ensureMeta(corpus);
    Import::importEdict(corpus, edict, "");
    tx.commit();
}

std::uint32_t idOf(const std::string& db, const std::string& kanji, std::size_t which = 0) {
    Search::DictSearch search(db);
    const auto ids = search.JMDICT->id_by_kanji(kanji);
    return ids.size() > which ? ids[which] : 0;
}

TEST(JmdictIds, AnUpdateThatEditsMeaningsKeepsTheLearnersWords) {
    const auto dir = TestCorpus::tempDir("jmdict-ids");
    const std::string db = (dir / "corpus.db3").string();
    const std::string user = (dir / "userdict.db3").string();
    importText(db, kBefore);
    const std::uint32_t eat = idOf(db, "食べる");
    const std::uint32_t bridge = idOf(db, "橋");
    ASSERT_NE(eat, 0u);
    ASSERT_TRUE(Notes::notesAddWord(user, eat, 0));
    ASSERT_TRUE(Notes::notesAddWord(user, bridge, 0));
    Search::DictSearch before(db);
    const auto rawIds = before.JMDICT->id_by_kanji("生");
    ASSERT_EQ(rawIds.size(), 2u);
    std::map<std::uint32_t, std::string> homographs;
    for (auto id : rawIds) homographs[id] = before.JMDICT->gloss_by_id(id).front();

    importText(db, kAfter);
    EXPECT_EQ(idOf(db, "食べる"), eat);
    EXPECT_EQ(idOf(db, "橋"), bridge);
    // The word list read after the update names the edited entries.
    Search::DictSearch after(db);
    const auto list = Notes::notesGetUserWordNotesList(user, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(after.JMDICT->kanji_by_id(list[0]).front(), "食べる");
    EXPECT_EQ(after.JMDICT->gloss_by_id(list[0]).front(), "to eat; to have a meal");
    EXPECT_EQ(after.JMDICT->kanji_by_id(list[1]).front(), "橋");
    // Entries sharing a headword keep their own ids, told apart by their order.
    for (auto id : after.JMDICT->id_by_kanji("生")) {
        ASSERT_EQ(homographs.count(id), 1u) << id;
        EXPECT_EQ(after.JMDICT->gloss_by_id(id).front().rfind(homographs[id], 0), 0u) << homographs[id];
    }
}

} // namespace
