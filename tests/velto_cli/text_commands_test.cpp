/*
 * Starts the built console tool through the shell for its text commands and compares what it
 * prints with small databases made from fixtures. The suite builds three of them once: words only,
 * words with morphemes, and one with just a placeholder table. run() sends the two streams to
 * fixed files in the suite's folder and reads them back, so runs must follow one another and not
 * overlap. Where output holds entry ids, the tests look them up in the same database through the
 * search library.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"

namespace {

namespace fs = std::filesystem;

struct CliRun {
    // Stays -1 unless the command ended with an exit code of its own.
    int code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The console tool with the given arguments, its two streams kept apart.
class TextCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test programs that run at the same time out of each other's
        // databases.
        s_dir = fs::temp_directory_path() / ("velto-cli-text-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        s_words = (s_dir / "words.db3").string();
        {
            // The inner block closes the database before the tool opens it. The transaction is
            // declared after the database and so ends first; without the commit it would roll the
            // import back.
            SQLite::Database db(s_words, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            // This import is not recorded in the database; the word index test does that on a
            // copy, so this file stays as it is for the others.
            Import::importEdict(db, std::string(VELTO_FIXTURES_DIR) + "/segmenter/edict_sentences.utf8", "");
            tx.commit();
        }
        s_morphemes = (s_dir / "morphemes.db3").string();
        {
            const std::string f = std::string(VELTO_FIXTURES_DIR) + "/dict/";
            SQLite::Database db(s_morphemes, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            Import::importEdict(db, f + "edict_small.utf8", "");
            // Recording the import under UNIDIC sets this database apart from the words one, where
            // --lemma and --morph report that UniDic is not populated.
            Search::Schema::recordImport(db, "UNIDIC",
                                         Import::importUniDic(db, {f + "ipadic/Noun.csv", f + "ipadic/Verb.csv"},
                                                              f + "accents_small.txt"),
                                         "test");
            tx.commit();
        }
        s_empty = (s_dir / "empty.db3").string();
        // Creating a table makes SQLite write a real database file, with none of the dictionary
        // tables in it.
        SQLite::Database(s_empty, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE Placeholder(x)");
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static CliRun run(const std::vector<std::string>& args) {
        std::string cmd = std::string(VELTO_BIN_DIR) + "/velto_cli";
        // Single quotes keep the shell from interpreting an argument, so the argument itself must
        // not contain one.
        for (const auto& a : args) cmd += " '" + a + "'";
        const fs::path out = s_dir / "out.txt", err = s_dir / "err.txt";
        cmd += " >" + out.string() + " 2>" + err.string();
        CliRun r;
        const int status = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as
        // 256. The macros unpack it, and anything but a normal exit becomes -1.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // The word must be in the fixture with this writing, since front() on an empty result is
    // undefined.
    static std::uint32_t idOf(const std::string& kanji) {
        Search::DictSearch search(s_words);
        return search.JMDICT->id_by_kanji(kanji).front();
    }

    static inline fs::path s_dir;
    static inline std::string s_words, s_morphemes, s_empty;
};

TEST_F(TextCommands, TokenizePrintsTheSegmentersWords) {
    const CliRun r = run({"--corpus=" + s_words, "--tokenize=日本語を読む"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Offsets count characters and the end is exclusive: 日本語 takes nine bytes in UTF-8 but spans 0
    // to 3, so を starts at 3. The id of を is looked up by reading, as idOf searches writings only.
    Search::DictSearch search(s_words);
    // Each word with its entry, dictionary form and reading.
    const std::string expected = "3 word(s) [segmenter]:\n"
                                 "  [0-3] 日本語  known id=" + std::to_string(idOf("日本語")) + " form=日本語 reading=にほんご\n"
                                 "  [3-4] を  known id=" + std::to_string(search.JMDICT->id_by_reading("を").front()) +
                                 " form=を reading=を\n"
                                 "  [4-6] 読む  known id=" + std::to_string(idOf("読む")) + " form=読む reading=よむ\n";
    EXPECT_EQ(r.out, expected);

    const CliRun unknown = run({"--corpus=" + s_words, "--tokenize=ジョン"});
    EXPECT_EQ(unknown.out, "1 word(s) [segmenter]:\n  [0-3] ジョン  unknown\n");   // no id, no freq
}

// A database recorded as imported gets its word index stored on the first run; later runs
// map it and split the same way.
TEST_F(TextCommands, TokenizeStoresTheWordIndexAndMapsItLater) {
    // A copy is used because the recorded import changes the database, and the index is expected
    // beside it under the same name with another extension.
    const std::string recorded = (s_dir / "recorded.db3").string();
    fs::copy_file(s_words, recorded, fs::copy_options::overwrite_existing);
    {
        SQLite::Database db(recorded, SQLite::OPEN_READWRITE);
        Search::Schema::recordImport(db, Search::Schema::kJmdict, 1, "edict_sentences.utf8:1;");
    }
    const fs::path index = s_dir / "recorded.words";
    // The index must be absent, or its presence after the first run would prove nothing.
    fs::remove(index);
    const CliRun first = run({"--corpus=" + recorded, "--tokenize=日本の首都は東京です"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(fs::exists(index));
    const auto stamp = fs::last_write_time(index);
    const CliRun second = run({"--corpus=" + recorded, "--tokenize=日本の首都は東京です"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(fs::last_write_time(index), stamp);   // mapped, not written again
    // The loop below cuts the word out of each line, from two bytes after the bracket to the next
    // double space. In a line that starts with [0-2] 日本 after two spaces, the bracket is at 6, the
    // word starts at 8 and the double space is at 14, so 14 - 6 - 2 gives its six bytes. Searching
    // from 3 skips the leading spaces.
    std::string words;
    std::istringstream lines(first.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "6 word(s) [segmenter]:");
    while (std::getline(lines, line)) words += (words.empty() ? "" : "|") + line.substr(line.find(']') + 2, line.find("  ", 3) - line.find(']') - 2);
    EXPECT_EQ(words, "日本|の|首都|は|東京|です");
}

TEST_F(TextCommands, TokenizeWithoutWordsFails) {
    const CliRun r = run({"--corpus=" + s_empty, "--tokenize=日本語"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Tokenize failed: no JMdict (are the dictionaries built?)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(TextCommands, EngineTokensNameTheirEngineAndFrequency) {
    const CliRun r = run({"--corpus=" + s_words, "--tokenize=日本語を読む", "--engine-tokens"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Either engine may answer, so both headers are accepted, and the next check stops at freq=
    // without fixing a number.
    EXPECT_TRUE(r.out.rfind("3 token(s) [engine: mecab]:\n", 0) == 0 || r.out.rfind("3 token(s) [engine: maxmatch]:\n", 0) == 0)
        << r.out;
    EXPECT_NE(r.out.find("  [0-3] 日本語  known id=" + std::to_string(idOf("日本語")) + " form=日本語 freq="), std::string::npos) << r.out;
    // UniDic is empty here: the recheck switch only warns.
    const CliRun recheck = run({"--corpus=" + s_words, "--tokenize=日本語", "--engine-tokens", "--morph-recheck"});
    EXPECT_EQ(recheck.code, 0);
    EXPECT_NE(recheck.err.find("Warning: --morph-recheck requested but UniDic is not populated.\n"
                               "  Run: velto_cli --update --dict=UNIDIC\n"),
              std::string::npos)
        << recheck.err;
}

TEST_F(TextCommands, ExplainShowsTheChainsValidatedOrNot) {
    CliRun r = run({"--corpus=" + s_words, "--explain=食べさせられなかった"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The reasons are listed from the dictionary form outwards, with the forms in between after
    // via. The comparison ends at the rule numbers, which are left open.
    EXPECT_EQ(r.out.rfind("食べさせられなかった → 食べる [ichidan verb] (in the dictionary): causative-passive → negative → "
                          "past  via 食べさせられる, 食べさせられない  (rules #",
                          0),
              0u)
        << r.out;
    // Without a dictionary the same chain still appears, but without the remark that the word is
    // in the dictionary. It is searched for anywhere in the output, as it need not come first.
    r = run({"--corpus=" + s_empty, "--explain=食べさせられなかった"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("No dictionary: chains are shown unvalidated ("), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("食べさせられなかった → 食べる [ichidan verb]: causative-passive → negative → past"),
              std::string::npos)
        << r.out;
}

TEST_F(TextCommands, LemmaNeedsTheMorphemeDictionary) {
    // The words database has entries but no UniDic, so having 読む as a word is not enough for
    // either switch.
    const CliRun r = run({"--corpus=" + s_words, "--lemma=読む", "--morph=本を読む"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Error: UniDic dictionary is not populated.\n  Run: velto_cli --update --dict=UNIDIC\n"),
              std::string::npos)
        << r.err;
}

TEST_F(TextCommands, LemmaAndMorphPrintTheMorphemeDictionarysAnalysis) {
    CliRun r = run({"--corpus=" + s_morphemes, "--lemma=食べ"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "  surface=食べ  lemma=食べる  pos=動詞  conj_type=一段  conj_form=連用形  found\n") << r.out;
    r = run({"--corpus=" + s_morphemes, "--morph=日本人の箸"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The fixture's morpheme dictionary has no particles: の is read, but not found.
    EXPECT_EQ(r.out,
              "3 morpheme(s):\n"
              "  surface=日本人  lemma=日本人  pos=名詞  conj_type=*  conj_form=*  found\n"
              "  surface=の  lemma=の  pos=  conj_type=  conj_form=  not-found\n"
              "  surface=箸  lemma=箸  pos=名詞  conj_type=*  conj_form=*  found\n")
        << r.out;
    // With both, only the word of --lemma is read.
    const CliRun both = run({"--corpus=" + s_morphemes, "--lemma=食べ", "--morph=日本人の箸"});
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_EQ(both.out, run({"--corpus=" + s_morphemes, "--lemma=食べ"}).out);
}

TEST_F(TextCommands, StringConversionsReachTheDebugLog) {
    struct Case {
        const char* flag;
        const char* input;
        const char* line;
    };
    // The inputs cover more than single letters: the hyphens in ko-hi- become long vowel marks,
    // and the small っ in がっこう doubles the k.
    const Case cases[] = {
        {"--hiragana", "konnichiha", "Hiragana: こんにちは"},
        {"--katakana", "ko-hi-", "Katakana: コーヒー"},
        {"--romaji", "がっこう", "Romaji: gakkou"},
        {"--kiriji", "すし", "Kiriji: суси"},
    };
    for (const Case& c : cases) {
        const CliRun r = run({std::string("--string=") + c.input, c.flag});
        EXPECT_EQ(r.code, 0) << c.flag;
        // The streams are joined because the test does not fix which one carries the log line.
        EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << c.flag << ": " << r.err;
    }
    CliRun r = run({"--string=ko", "--katakana", "--romaji"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE((r.out + r.err).find("Only one conversion type can be specified."), std::string::npos);
    // Two conversion switches must be refused before either runs, so not even the first may leave
    // its result.
    EXPECT_EQ((r.out + r.err).find("Katakana:"), std::string::npos);
    r = run({"--string=ko"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE((r.out + r.err).find("No conversion type was specified."), std::string::npos);
}

} // namespace
