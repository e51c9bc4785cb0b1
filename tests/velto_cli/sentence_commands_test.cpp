/*
 * Runs the tool's sentence search and its similar-kanji pack command, and checks exit codes, both
 * streams and the files left behind. The search tests use the shared corpus of TestCorpus. The
 * pack tests need kanji tables, so they first import KANJIDICT and KANJI_VG into a box with -u, or
 * leave them out to see the failure. KanjiCorpus does that import once for its whole suite, and
 * its tests then write their packs to separate paths in the one box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <yaml-cpp/yaml.h>

#include "velto_cli/corpus_helpers.h"

namespace {

namespace fs = std::filesystem;

using TestCli::Sandbox;

using TestCli::contains;

using TestCorpus::replaceAll;
using TestCorpus::slurp;

struct SearchCase {
    const char* why;
    std::vector<std::string> args;
    int code;
    std::string out;   // the whole standard output
    std::string err;   // part of the error stream
};

// The scanned count covers sentences that hold the wanted characters, not the whole corpus: 猫 is
// in five of the six. At floor 5 and ratio 0.8 four of those five pass, and 学生と猫の勉強。 drops out. At
// floor 4 two of its three parts are known, 0.667, which passes 0.6 and prints as 67%. A limit
// also ends the scan, hence 1 of 1 with --max-results 1.
TEST(FindSentences, PrintsMatchesAndTheirTally) {
    const std::vector<SearchCase> cases = {
        {"every sentence without characters", {"--find-sentences"}, 0,
         "私は猫が好きです。\n猫の本がある。\n映画を見る。\n100%の猫\n猫_です\n学生と猫の勉強。\n6 sentence(s) of 6 scanned.\n", ""},
        {"a character given twice", {"--find-sentences", "--containing", "猫猫好"}, 0, "私は猫が好きです。\n1 sentence(s) of 1 scanned.\n", ""},
        {"percent is no wildcard", {"--find-sentences", "--containing", "%"}, 0, "100%の猫\n1 sentence(s) of 1 scanned.\n", ""},
        {"underscore is no wildcard", {"--find-sentences", "--containing", "_"}, 0, "猫_です\n1 sentence(s) of 1 scanned.\n", ""},
        {"the floor alone changes nothing", {"--find-sentences", "--containing", "好", "--jlpt-floor", "4"}, 0,
         "私は猫が好きです。\n1 sentence(s) of 1 scanned.\n", ""},
        {"known share printed before the sentence", {"--find-sentences", "--containing", "猫", "--jlpt-floor", "5", "--known-ratio", "0.8"}, 0,
         "[100%] 私は猫が好きです。\n[100%] 猫の本がある。\n[100%] 100%の猫\n[100%] 猫_です\n4 sentence(s) of 5 scanned.\n", ""},
        {"two of three known", {"--find-sentences", "--containing", "学", "--jlpt-floor", "4", "--known-ratio", "0.6"}, 0,
         "[ 67%] 学生と猫の勉強。\n1 sentence(s) of 1 scanned.\n", ""},
        {"the limit", {"--find-sentences", "--containing", "猫", "--max-results", "1"}, 0, "私は猫が好きです。\n1 sentence(s) of 1 scanned.\n", ""},
        {"no results asked for", {"--find-sentences", "--max-results", "0"}, 0, "0 sentence(s) of 0 scanned.\n", ""},
        {"a ratio without a floor", {"--find-sentences", "--known-ratio", "0.5"}, 1, "",
         "--known-ratio needs --jlpt-floor to say what counts as known."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TestCli::Run r = TestCorpus::run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
    }
}

// A known share is a fraction: anything else (above one, below zero, not a number) is refused
// before any search, with the reason.
TEST(FindSentences, AKnownRatioOutsideZeroToOneIsRefused) {
    // The floor is given because the message about a missing floor names --known-ratio too and
    // would satisfy the check below. A plain test for below zero or above one lets nan through,
    // since its comparisons are false.
    for (const char* ratio : {"5", "1.5", "-0.1", "nan", "inf", "half"}) {
        SCOPED_TRACE(ratio);
        const TestCli::Run r = TestCorpus::run({"--find-sentences", "--jlpt-floor", "5", "--known-ratio", ratio});
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, "--known-ratio")) << r.err;
    }
}

TEST(FindSentences, WithoutItsTablesItFails) {
    // SQLite opens a database without tables normally, so the failure has to come from the search
    // itself.
    const fs::path empty = TestCorpus::sandbox().root() / "empty.db3";
    std::ofstream(empty) << "";
    const TestCli::Run r = TestCorpus::run({"--corpus", empty.string(), "--find-sentences"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "Sentence search failed: ")) << r.err;
}

TEST(SimilarKanjiPack, WithoutDecompositionsItFails) {
    Sandbox box;
    const TestCli::Run r = box.run({"--similar-kanji-pack", (box.root() / "pack.yaml").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "No KanjiVG decompositions in the corpus")) << r.err;
    // A failed run must not leave a file that could pass for a pack.
    EXPECT_FALSE(fs::exists(box.root() / "pack.yaml"));
}

TEST(SimilarKanjiPack, KanjiWithoutLookAlikesWriteNoFile) {
    // The fixture's stroke data has one decomposed kanji, whose parts no other kanji shares.
    Sandbox box;
    const std::string config = box.writeConfig("kanji.yml", "kanjidic2_small.xml.gz");
    // Both imports must succeed first, or the count of decomposed kanji checked below would mean
    // nothing.
    for (const char* dict : {"KANJIDICT", "KANJI_VG"}) ASSERT_EQ(box.run({"--config", config, "-u", "--dict", dict}).code, 0) << dict;
    const fs::path file = box.root() / "pack.yaml";
    const TestCli::Run r = box.run({"--similar-kanji-pack", file.string()});
    // Finding no look-alikes counts as success, unlike having no decompositions at all, which ends
    // with 1.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Scoring 1 decomposed kanji...\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "Wrote ")) << r.out;
    EXPECT_FALSE(fs::exists(file));
}

// The published kanji data: the kanji dictionary Debian ships and the stroke-order set.
class KanjiCorpus : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite. If either data file is
    // absent it returns with s_box still null, and SetUp then skips each test.
    static void SetUpTestSuite() {
        const std::string kanjidic = "/usr/share/edict/kanjidic2.xml.gz";
        const std::string kanjivg = std::string(VELTO_SHARED_DATA_DIR) + "/kanjivg/kvg_base.tar.xz";
        if (!fs::exists(kanjidic) || !fs::exists(kanjivg)) return;
        s_box = new Sandbox;
        // The configuration is first written for the small fixtures, then their two addresses are
        // swapped for the full data. The result is saved under another name, kanji.yml, which a
        // later test also uses as a plain file.
        std::string config = slurp(s_box->writeConfig("base.yml", "kanjidic2_small.xml.gz"));
        replaceAll(config, "file://" + TestCli::fixture("kanjidic2_small.xml.gz"), "file://" + kanjidic);
        replaceAll(config, "file://" + TestCli::fixture("kvg_small.tar.xz"), "file://" + kanjivg);
        const std::string path = (s_box->root() / "kanji.yml").string();
        std::ofstream(path) << config;
        for (const char* dict : {"KANJIDICT", "KANJI_VG"}) {
            const TestCli::Run r = s_box->run({"--config", path, "-u", "--dict", dict});
            ASSERT_EQ(r.code, 0) << dict << ": " << r.err;
        }
    }
    static void TearDownTestSuite() {
        delete s_box;
        s_box = nullptr;
    }
    void SetUp() override {
        if (!s_box) GTEST_SKIP() << "kanji data not present";
    }

    // Static because GoogleTest makes a new fixture object for each test, while the imported box
    // has to outlive them. Null means that the data is not present.
    static Sandbox* s_box;
};

Sandbox* KanjiCorpus::s_box = nullptr;

// A pack maps a kanji to a list of entries, each with a kanji and a score. A kanji that is not in
// the pack gives an empty list, not an error.
std::vector<std::string> lookAlikesOf(const YAML::Node& pack, const std::string& kanji) {
    std::vector<std::string> out;
    for (const auto& item : pack[kanji]) out.push_back(item["kanji"].as<std::string>());
    return out;
}

TEST_F(KanjiCorpus, OnePackListsLookAlikesWithTheirScores) {
    const fs::path file = s_box->root() / "out" / "similar.yaml";
    // The folder for a single pack is made here; the test by level leaves its folders for the tool
    // to create.
    fs::create_directories(file.parent_path());
    const TestCli::Run r = s_box->run({"--similar-kanji-pack", file.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Scoring ")) << r.out;
    EXPECT_TRUE(contains(r.out, " decomposed kanji...\n"));
    EXPECT_TRUE(contains(r.out, " entries to " + file.string() + "\n")) << r.out;

    const std::string text = slurp(file.string());
    // rfind with position 0 can match only at the very start, so this is a prefix test. The prefix
    // stops inside the data line, and the rest of that line is left open.
    EXPECT_EQ(text.rfind("# Visually similar kanji, generated by velto_cli --similar-kanji-pack.\n"
                         "# Score: multiset Jaccard over KanjiVG components, damped by stroke distance.\n"
                         "# Data: KanjiVG (CC BY-SA 3.0, ",
                         0),
              0u);
    // The newline before 休 makes it a key at the start of a line, not an item in another kanji's
    // list.
    EXPECT_TRUE(contains(text, "\n休:\n  - {kanji: ")) << "休 has an entry of its own";
    const YAML::Node pack = YAML::LoadFile(file.string());
    const auto alike = lookAlikesOf(pack, "休");
    EXPECT_NE(std::find(alike.begin(), alike.end(), "体"), alike.end());
    EXPECT_LE(alike.size(), 8u);
    // Zero is excluded: a kanji that shares nothing does not belong in the list.
    for (const auto& item : pack["休"]) {
        const float score = item["score"].as<float>();
        EXPECT_GT(score, 0.f);
        EXPECT_LE(score, 1.f);
    }
}

TEST_F(KanjiCorpus, ByLevelWritesOneValidFilePerLevel) {
    const fs::path folder = s_box->root() / "levels" / "deep";
    const TestCli::Run r = s_box->run({"--similar-kanji-pack", folder.string(), "--by-level"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        const fs::path file = folder / ("n" + std::to_string(level) + ".yaml");
        ASSERT_TRUE(fs::exists(file));
        EXPECT_TRUE(contains(r.out, " entries to " + file.string() + "\n")) << r.out;
        EXPECT_EQ(slurp(file.string()).rfind("# Visually similar kanji", 0), 0u);
        const YAML::Node pack = YAML::LoadFile(file.string());
        ASSERT_TRUE(pack.IsMap());
        EXPECT_GT(pack.size(), 0u);
    }
    // Levels run from 1 to 4, so a file on either side of that range would be wrong.
    EXPECT_FALSE(fs::exists(folder / "n0.yaml"));
    EXPECT_FALSE(fs::exists(folder / "n5.yaml"));
    // 休 is a level-4 kanji in the kanji dictionary.
    EXPECT_FALSE(lookAlikesOf(YAML::LoadFile((folder / "n4.yaml").string()), "休").empty());
}

TEST_F(KanjiCorpus, APackThatCannotBeWrittenIsAnError) {
    // A path below a plain file can be neither a file nor a folder, whoever runs the test.
    const fs::path file = s_box->root() / "kanji.yml";
    // One case needs a file below the plain file and the other a folder, so both ways of writing
    // have to report the failure.
    const std::vector<std::vector<std::string>> cases = {
        {"--similar-kanji-pack", (file / "pack.yaml").string()},
        {"--similar-kanji-pack", (file / "levels").string(), "--by-level"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1]);
        const TestCli::Run r = s_box->run(args);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_TRUE(contains(r.err, "Similar-kanji generation failed: ")) << r.err;
        EXPECT_FALSE(contains(r.out, "Wrote ")) << r.out;
    }
}

} // namespace
