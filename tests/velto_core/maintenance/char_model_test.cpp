/*
 * Builds a character model from a small in-memory database and loads it back from disk, so the
 * counting, the written file and the loader are tested together. Each score is the logarithm of
 * how likely the third character is after the first two. Scores are mainly compared with each
 * other, since exact values would depend on the smoothing. Both tests remove their temporary
 * folder at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <SQLiteCpp/Database.h>

#include "velto_core/maintenance/char_model.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/text/char_ngram.h"

namespace {

namespace fs = std::filesystem;

TEST(CharacterModel, BuiltFromExampleSentencesAndDictionaryWords) {
    const fs::path dir = TestMaintenance::tempDir("charmodel");
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE TatoebaJPNExamples(ID INTEGER PRIMARY KEY, example TEXT NOT NULL);"
            "INSERT INTO TatoebaJPNExamples(example) VALUES ('新しい本を買いました。'), ('新しい車です。');"
            "CREATE TABLE JmKanji(id INTEGER, seq INTEGER, text TEXT);"
            "INSERT INTO JmKanji VALUES (1, 0, 'コーヒー');"
            "CREATE TABLE JmReading(id INTEGER, seq INTEGER, text TEXT);"
            "INSERT INTO JmReading VALUES (1, 0, 'コーヒー');");
    const std::string path = (dir / "model.bin").string();
    ASSERT_TRUE(DictManagement::buildCharacterModel(db, path));
    TextModel::CharNgram model;
    ASSERT_TRUE(model.load(path));
    // The sentences teach い after 新し, the words teach the long-vowel mark after katakana.
    EXPECT_GT(model.logProb(U'新', U'し', U'い'), model.logProb(U'新', U'し', U'し'));
    // ヒ follows コー in コーヒー but never コ一, whose second character is the kanji for one and only
    // looks like the long-vowel mark.
    EXPECT_GT(model.logProb(U'コ', U'ー', U'ヒ'), model.logProb(U'コ', U'一', U'ヒ'));
    EXPECT_GT(model.logProb(U'ヒ', U'ー', 0x02), -100.0f);
    fs::remove_all(dir);
}

TEST(CharacterModel, ADatabaseWithoutJapaneseTextWritesNothing) {
    const fs::path dir = TestMaintenance::tempDir("charmodel_empty");
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The sentence table is empty and the word tables do not exist at all.
    db.exec("CREATE TABLE TatoebaJPNExamples(ID INTEGER PRIMARY KEY, example TEXT NOT NULL);");
    const std::string path = (dir / "model.bin").string();
    EXPECT_FALSE(DictManagement::buildCharacterModel(db, path));
    EXPECT_FALSE(fs::exists(path));
    fs::remove_all(dir);
}

} // namespace
