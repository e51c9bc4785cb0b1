#include <gtest/gtest.h>

#include <csignal>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/file_text.h"
#include "support/loopback_server.h"
#include "velto_cli/cli_helpers.h"
#include "velto_core/maintenance/transfer.h"

namespace {

namespace fs = std::filesystem;

using TestCli::Sandbox;

using TestCli::contains;

struct ExitCase {
    const char* why;
    std::vector<std::string> args;
    int code;              // -2: any parse-error code of the option parser (neither 0 nor 1)
    std::string outPart;   // expected on the standard output
    std::string errPart;   // expected on the error stream
};

TEST(CliFrame, ExitCodesAndMessagesOfTheFrameAndSimpleCommands) {
    Sandbox box;
    const std::string badYaml = (box.root() / "bad.yml").string();
    std::ofstream(badYaml) << "a: [unclosed\n";
    const std::vector<ExitCase> cases = {
        {"no command", {}, 0, "", "No command was specified."},
        {"help", {"--help"}, 0, "Velto_cli - Japanese language tool", ""},
        {"anki without subcommand", {"anki"}, -2, "", ""},
        {"two anki subcommands", {"anki", "check", "decks"}, -2, "", ""},
        {"unknown option", {"--no-such-option"}, -2, "", ""},
        {"bad number", {"--jlpt-floor", "many"}, -2, "", ""},
        {"missing config", {"--config", "/nonexistent/velto.yml"}, 1, "", "Configuration file '/nonexistent/velto.yml' not found."},
        {"config that does not load", {"--config", badYaml}, 1, "", "Failed to load configuration file '" + badYaml + "'."},
        {"missing corpus", {"--corpus", "/nonexistent/corpus.db3"}, 1, "", "Corpus '/nonexistent/corpus.db3' not found."},
        {"list before update", {"--list-dicts", "-u"}, 0, "Available dictionaries:\n  - JLPT\n  - JMDICT\n", ""},
        {"conversion flag alone", {"--katakana"}, 0, "", "No command was specified."},
        {"dict without update", {"--dict", "JMDICT"}, 0, "", "No command was specified."},
        {"mecab before morphemes", {"--fetch-mecab-dic"}, 1, "", "  Run: velto_cli --update --dict=UNIDIC"},
        {"fetch corpus failing", {"--fetch-corpus", (box.root() / "c.db3").string(), "--corpus-manifest", "file:///nonexistent/m.json"},
         1, "  checking\n", "Fetch failed: "},
        {"reader corpus without corpus", {"--make-reader-corpus", (box.root() / "r.db3").string()}, 1, "Building the reader corpus from ", ""},
        {"models from a missing manifest", {"--update-models", "--models-manifest", "file:///nonexistent/models.json"}, 1, "Model update failed", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TestCli::Run r = box.run(c.args);
        if (c.code == -2) {
            EXPECT_NE(r.code, 0);
            EXPECT_NE(r.code, 1);
            EXPECT_FALSE(r.err.empty());
        } else {
            EXPECT_EQ(r.code, c.code) << r.err;
        }
        EXPECT_TRUE(contains(r.out, c.outPart)) << r.out;
        EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
    }
    EXPECT_FALSE(fs::exists(box.mainDatabase())); // "--list-dicts" came before "-u"
}

// Numbers out of their option's range are usage errors, refused before any work with the
// option and its range named, with the exit code of the parser's other refusals.
TEST(CliFrame, NumbersOutsideTheirRangeAreRefusedAsUsageErrors) {
    Sandbox box;
    const int usageCode = box.run({"--find-sentences", "--known-ratio", "5"}).code;
    ASSERT_NE(usageCode, 0);
    ASSERT_NE(usageCode, 1);
    struct RangeCase {
        std::vector<std::string> args;
        std::string errPart;
    };
    const std::vector<RangeCase> cases = {
        {{"--find-sentences", "--max-results", "-1"}, "--max-results: must be a whole number 0 or more, not -1"},
        {{"--find-sentences", "--max-results", "18446744073709551615"}, "--max-results: must be a whole number 0 or more"},
        {{"--find-sentences", "--max-results", "2.5"}, "--max-results: must be a whole number 0 or more, not 2.5"},
        {{"--find-sentences", "--jlpt-floor", "6"}, "--jlpt-floor: must be a whole number from 1 to 5, not 6"},
        {{"--find-sentences", "--jlpt-floor", "0"}, "--jlpt-floor: must be a whole number from 1 to 5, not 0"},
        {{"--find-sentences", "--jlpt-floor", "-3", "--known-ratio", "0.5"}, "--jlpt-floor: must be a whole number from 1 to 5"},
        {{"anki", "import", "--limit", "-1"}, "--limit: must be a whole number from 0 to 2147483647, not -1"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        const TestCli::Run r = box.run(c.args);
        EXPECT_EQ(r.code, usageCode) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
        EXPECT_FALSE(contains(r.err, "needs --jlpt-floor")) << r.err;
    }
}

// The learner's own arguments and addresses echoed in messages reach the terminal escaped:
// a screen-clear, a bell or a title change in them is shown, never acted on.
TEST(CliFrame, ArgumentsEchoedInMessagesAreEscaped) {
    Sandbox box;
    const std::string evil = "x\x1b[2J\x07\x1b]0;t\x07";
    const std::string shown = "x\\x1b[2J\\x07\\x1b]0;t\\x07";
    const struct {
        std::vector<std::string> args;
        std::string errPart;
    } cases[] = {
        {{"--config", "/nonexistent/" + evil + ".yml"}, "Configuration file '/nonexistent/" + shown + ".yml' not found."},
        {{"--corpus", "/nonexistent/" + evil + ".db3"}, "Corpus '/nonexistent/" + shown + ".db3' not found."},
        {{"-u", "--dict", evil}, shown},
        {{"--update-models", "--models-manifest", "file:///nonexistent/" + evil + ".json"}, ""},
        {{"--fetch-corpus", (box.root() / "c.db3").string(), "--corpus-manifest", "file:///nonexistent/" + evil + ".json"},
         "Fetch failed: "},
    };
    // A command that succeeds shows the word it was given escaped too.
    const TestCli::Run explained = box.run({"--explain", "食べ" + evil});
    EXPECT_EQ(explained.code, 0) << explained.err;
    EXPECT_TRUE(contains(explained.out, shown)) << explained.out;
    EXPECT_EQ((explained.out + explained.err).find('\x1b'), std::string::npos) << explained.out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const TestCli::Run r = box.run(c.args);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
        EXPECT_TRUE(contains(r.out + r.err, shown)) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find('\x07'), std::string::npos) << r.out << r.err;
    }
}

// A FIFO where the settings file belongs, or given as the settings file, is refused without
// waiting for a writer (which would hold the tool in open() for good, signals and all).
TEST(CliFrame, AFifoForTheSettingsIsRefusedWithoutWaiting) {
    Sandbox box;
    const fs::path settings = box.root() / "home" / ".config" / "Veltoscope" / "config.yml";
    fs::create_directories(settings.parent_path());
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    const fs::path given = box.root() / "given.yml";
    ASSERT_EQ(::mkfifo(given.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string errPart;
    } cases[] = {
        {{"--list-dicts"}, 0, "config.yml is not a regular file"},
        {{"--config", given.string(), "--list-dicts"}, 1, "Failed to load configuration file '" + given.string() + "'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const int pid = box.start(c.args);
        ASSERT_GT(pid, 0);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                FAIL() << "velto_cli waited on the FIFO";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        const std::string err = TestSupport::readFile(box.root() / "stderr.txt");
        EXPECT_TRUE(contains(err, c.errPart)) << err;
        EXPECT_EQ(fs::status(settings).type(), fs::file_type::fifo); // left as it is
    }
}

TEST(CliFrame, HelpListsEveryOptionInOrderAndTheAnkiSubcommand) {
    Sandbox box;
    TestCli::Run r = box.run({"--help"});
    ASSERT_EQ(r.code, 0);
    const std::vector<std::string> order = {"--script", "--string", "--katakana", "--hiragana", "--romaji", "--kiriji",
                                            "-u,--update", "--update-models", "--models-manifest", "--dict", "-f,--force",
                                            "--fetch-mecab-dic", "--list-dicts", "--corpus", "--fetch-corpus",
                                            "--corpus-manifest", "--make-reader-corpus", "--config", "--tokenize",
                                            "--engine-tokens", "--bidirectional", "--frequency-weighted,--freq-weighted",
                                            "--morph-recheck", "--similar-kanji-pack", "--by-level", "--find-sentences",
                                            "--containing", "--jlpt-floor UINT", "--known-ratio FLOAT", "--max-results UINT",
                                            "--lemma", "--morph", "--explain", "anki"};
    size_t at = 0;
    for (const auto& o : order) {
        size_t found = r.out.find(o, at);
        ASSERT_NE(found, std::string::npos) << o;
        at = found;
    }
    EXPECT_TRUE(contains(r.out, "AnkiConnect integration commands"));
    TestCli::Run anki = box.run({"anki", "--help"});
    EXPECT_EQ(anki.code, 0);
    for (const char* sub : {"check", "decks", "models", "fields", "import", "add", "status", "card", "create-deck"})
        EXPECT_TRUE(contains(anki.out, sub)) << sub;
}

TEST(CliMaintenance, UpdateBuildsTheCorpusAndFailuresEndWithOne) {
    Sandbox box;
    const auto good = box.writeConfig("good.yml", "kanjidic2_small.xml.gz kanjium_lookalikes.txt");
    TestCli::Run update = box.run({"--config", good, "-u"});
    EXPECT_EQ(update.code, 0) << update.err;
    ASSERT_TRUE(fs::exists(box.mainDatabase()));

    TestCli::Run unknown = box.run({"--config", good, "-u", "--dict", "NOPE"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(contains(unknown.err, "Failed to update dictionary NOPE"));
    EXPECT_EQ(box.run({"--config", good, "-u", "--dict", "JMDICT", "--force"}).code, 0);

    // A source that cannot be imported fails the whole command instead of passing for success.
    const auto broken = box.writeConfig("broken.yml", "kanjidic2_cut.xml.gz");
    TestCli::Run failing = box.run({"--config", broken, "-u"});
    EXPECT_EQ(failing.code, 1);
    EXPECT_TRUE(contains(failing.err, "Dictionary update failed: KANJIDICT")) << failing.err;
    EXPECT_EQ(box.run({"--config", broken, "-u", "--dict", "KANJIDICT"}).code, 1);

    TestCli::Run mecab = box.run({"--fetch-mecab-dic"});
    EXPECT_EQ(mecab.code, 0);
    EXPECT_TRUE(contains(mecab.out, "MeCab dictionary is already present; nothing to do.")) << mecab.out << mecab.err;

    const auto reader = (box.root() / "out" / "reader.db3").string();
    TestCli::Run made = box.run({"--make-reader-corpus", reader});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(contains(made.out, "Wrote " + reader + " (0 MB from 0 MB)")) << made.out;
    EXPECT_TRUE(contains(made.out, "  JMDICT: 14 entries"));
    // With "--corpus" the reader corpus is built from that file.
    TestCli::Run fromCopy = box.run({"--corpus", reader, "--make-reader-corpus", (box.root() / "out" / "again.db3").string()});
    EXPECT_EQ(fromCopy.code, 0);
    EXPECT_TRUE(contains(fromCopy.out, "Building the reader corpus from " + reader));
}

// A cut-off main database is rebuilt by the next update with a message, never ends the tool
// with an unhandled error, and leaves no second copy; while another program holds the update
// lock the update is refused with its reason and exit code 1.
TEST(CliMaintenance, UpdateRepairsADamagedDatabaseAndRefusesWhileAnotherRuns) {
    Sandbox box;
    const auto good = box.writeConfig("good.yml", "kanjidic2_small.xml.gz");
    ASSERT_EQ(box.run({"--config", good, "-u"}).code, 0);
    const std::string db = box.mainDatabase();
    fs::resize_file(db, fs::file_size(db) / 2);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--config", good, "-u", "--dict", "JMDICT", "--force"},
                                                 std::vector<std::string>{"--config", good, "-u"}}) {
        TestCli::Run repaired = box.run(args);
        EXPECT_EQ(repaired.code, 0) << repaired.err;
        EXPECT_TRUE(contains(repaired.out, "is damaged")) << repaired.out;
        EXPECT_FALSE(fs::exists(db + ".building"));
        fs::resize_file(db, fs::file_size(db) / 2);
    }
    ASSERT_EQ(box.run({"--config", good, "-u"}).code, 0);

    const int other = ::open((db + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    TestCli::Run refused = box.run({"--config", good, "-u"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(contains(refused.err, "another update of the dictionaries is running")) << refused.err;
    ::close(other);
    EXPECT_EQ(box.run({"--config", good, "-u"}).code, 0);
}

TEST(CliMaintenance, FetchCorpusAndModelUpdateFromLocalManifests) {
    Sandbox box;
    const auto good = box.writeConfig("good.yml", "kanjidic2_small.xml.gz");
    ASSERT_EQ(box.run({"--config", good, "-u", "--dict", "JMDICT"}).code, 0);
    // Publish the built corpus as an uncompressed file with its checksum.
    const fs::path www = box.root() / "www";
    fs::create_directories(www);
    fs::copy_file(box.mainDatabase(), www / "corpus.db3");
    std::string sha;
    {
        std::string cmd = "sha256sum '" + (www / "corpus.db3").string() + "' > '" + (www / "sum.txt").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream s(www / "sum.txt");
        s >> sha;
    }
    std::ofstream(www / "manifest.json") << R"({"name": "velto_corpus", "url": "corpus.db3", "sha256": ")" << sha << R"("})";
    const auto target = (box.root() / "fetched" / "corpus.db3").string();
    TestCli::Run fetched = box.run({"--fetch-corpus", target, "--corpus-manifest", "file://" + (www / "manifest.json").string()});
    EXPECT_EQ(fetched.code, 0) << fetched.err;
    EXPECT_TRUE(contains(fetched.out, "  checking\n  downloading 0%\n"));
    EXPECT_TRUE(contains(fetched.out, "Installed corpus velto_corpus at " + target));
    EXPECT_TRUE(fs::exists(target));

    // Models: a manifest of one file is not a set and installs nothing; values of the wrong type
    // are named; a whole set is installed once.
    std::string files;
    for (const char* name : {"det.onnx", "rec.onnx", "japan_dict.txt"}) {
        std::ofstream(www / name) << "content of " << name;
        if (!files.empty()) files += ", ";
        files += std::string(R"({"name": ")") + name + R"(", "url": ")" + name + R"(", "sha256": ")" +
                 Update::sha256Hex(std::string("content of ") + name) + R"("})";
    }
    const std::string manifest = "file://" + (www / "models.json").string();
    const std::string detOnly = files.substr(0, files.find("}, ") + 1);
    std::ofstream(www / "models.json", std::ios::trunc) << R"({"version": "m1", "files": [)" << detOnly << "]}";
    TestCli::Run models = box.run({"--update-models", "--models-manifest", manifest});
    EXPECT_EQ(models.code, 1) << models.out;
    EXPECT_TRUE(contains(models.out, "lacks rec.onnx")) << models.out;
    EXPECT_FALSE(fs::exists(box.dataDir() / "models" / "ppocr" / "det.onnx"));
    std::ofstream(www / "models.json", std::ios::trunc) << R"({"version": 1, "files": [)" << files << "]}";
    models = box.run({"--update-models", "--models-manifest", manifest});
    EXPECT_EQ(models.code, 1) << models.out << models.err;
    EXPECT_TRUE(contains(models.out, "\"version\" is number, not text")) << models.out;
    EXPECT_FALSE(contains(models.err, "nothing handled")) << models.err;

    std::ofstream(www / "models.json", std::ios::trunc) << R"({"version": "m1", "files": [)" << files << "]}";
    models = box.run({"--update-models", "--models-manifest", manifest});
    EXPECT_EQ(models.code, 0) << models.out;
    EXPECT_TRUE(contains(models.out, "m1"));
    for (const char* name : {"det.onnx", "rec.onnx", "japan_dict.txt"})
        EXPECT_TRUE(fs::exists(box.dataDir() / "models" / "ppocr" / name)) << name;
    EXPECT_EQ(box.run({"--update-models", "--models-manifest", manifest}).code, 0);
}

// The break test's corpus: only JmEntry with one row, served with its true SHA-256. It is
// refused with its reason and exit code 1, and the installed corpus still answers.
TEST(CliMaintenance, FetchCorpusRefusesACorpusTheProgramsCannotRead) {
    Sandbox box;
    const auto good = box.writeConfig("good.yml", "kanjidic2_small.xml.gz");
    ASSERT_EQ(box.run({"--config", good, "-u", "--dict", "JMDICT"}).code, 0);
    const std::string database = box.mainDatabase().string();
    const std::string installed = TestSupport::readFile(database);
    const fs::path www = box.root() / "www";
    fs::create_directories(www);
    const std::string one = (www / "corpus.db3").string();
    fs::copy_file(database, one);
    {
        const std::string cmd = "sqlite3 '" + one +
                                "' 'DELETE FROM JmEntry WHERE id <> (SELECT min(id) FROM JmEntry);"
                                " DROP TABLE JmKanji; DROP TABLE JmReading; DROP TABLE JmGloss; DROP TABLE JmGlossWord;"
                                " DROP TABLE JmSense; DROP TABLE JmAntonym; DROP TABLE Dictionaries; VACUUM;'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::ofstream(www / "manifest.json") << R"({"name": "velto_corpus", "url": "corpus.db3", "sha256": ")"
                                         << Update::sha256Hex(TestSupport::readFile(one)) << R"("})";
    TestCli::Run fetched =
        box.run({"--fetch-corpus", database, "--corpus-manifest", "file://" + (www / "manifest.json").string()});
    EXPECT_EQ(fetched.code, 1) << fetched.out << fetched.err;
    EXPECT_TRUE(contains(fetched.err, "Fetch failed: the corpus is incomplete: it lacks the tables JmKanji, "))
        << fetched.err;
    EXPECT_TRUE(contains(fetched.err, "; the installed corpus stays")) << fetched.err;
    EXPECT_FALSE(contains(fetched.out, "Installed corpus")) << fetched.out;
    EXPECT_EQ(TestSupport::readFile(database), installed);
    TestCli::Run words = box.run({"--tokenize", "橋"});
    EXPECT_EQ(words.code, 0) << words.err;
}

// A source that added to a dictionary last time is not there (another home, a data set not
// laid out): the update keeps that dictionary as it was, says so, and ends with 2.
TEST(CliMaintenance, AnUpdateThatKeptADictionaryForAMissingSourceSaysSoAndEndsWithTwo) {
    Sandbox box;
    ASSERT_EQ(box.run({"--config", box.writeConfig("good.yml", "kanjidic2_small.xml.gz kanjium_lookalikes.txt"), "-u"}).code, 0);
    const std::string moved = box.writeConfig("moved.yml", "kanjidic2_small.xml.gz kanjium_lookalikes_moved.txt");
    TestCli::Run kept = box.run({"--config", moved, "-u"});
    EXPECT_EQ(kept.code, 2) << kept.err;
    EXPECT_TRUE(contains(kept.err, "Dictionary KANJIDICT kept as it was: its source " +
                                       TestCli::fixture("kanjium_lookalikes_moved.txt") +
                                       ", which added to it, is not there; its previous data stays"))
        << kept.err;
    EXPECT_TRUE(contains(kept.err, "Dictionaries kept as they were, as a source of theirs is not there: KANJIDICT"))
        << kept.err;
    // Forced, it is imported without and the run is done.
    EXPECT_EQ(box.run({"--config", moved, "-u", "--dict", "KANJIDICT", "--force"}).code, 0);
    EXPECT_EQ(box.run({"--config", moved, "-u"}).code, 0);
}

TEST(CliFiles, WhatTheToolCreatesOnlyItsUserCanRead) {
    Sandbox box;
    const auto good = box.writeConfig("good.yml", "kanjidic2_small.xml.gz");
    ASSERT_EQ(box.run({"--config", good, "-u", "--dict", "JMDICT"}).code, 0);
    ASSERT_TRUE(fs::exists(box.mainDatabase()));
    int seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(box.root() / "home")) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path() << " has mode " << std::oct << (st.st_mode & 07777);
        ++seen;
    }
    EXPECT_GT(seen, 3); // the folders down to the database, and the database
}

// Under a file-size limit (ulimit -f) a write past it fails the update as a full disk does, named
// as the limit it is (no freed disk space would help), and the copy is removed, instead of the
// tool dying of SIGXFSZ silently.
TEST(CliMaintenance, AFileSizeLimitIsNamedNotASilentEnd) {
    Sandbox box;
    const std::string config = box.writeConfig("good.yml", "kanjidic2_small.xml.gz");
    ASSERT_EQ(box.run({"--config", config, "-u"}).code, 0);
    const std::string database = box.mainDatabase().string();
    const auto size = fs::file_size(database);
    const TestCli::Run limited = box.runLimited({"--config", config, "-u", "--dict", "KANJI_VG", "--force"}, size / 2);
    EXPECT_EQ(limited.code, 1) << limited.err;
    EXPECT_TRUE(contains(limited.err, "would grow past the file size limit of ")) << limited.err;
    EXPECT_TRUE(contains(limited.err, "(ulimit -f)")) << limited.err;
    EXPECT_FALSE(contains(limited.err, "disk space")) << limited.err;
    EXPECT_FALSE(fs::exists(database + ".building"));
    EXPECT_EQ(fs::file_size(database), size);
}

// A JSON source nested far deeper than any dictionary, or with one entry of megabytes: the
// update refuses that dictionary naming the bound it broke, without a crash, and leaves no copy
// of the database behind; the installed one stays.
TEST(CliMaintenance, AJsonSourcePastItsBoundsIsRefusedAndLeavesNoCopy) {
    Sandbox box;
    const std::string good = box.writeConfig("good.yml", "kanjidic2_small.xml.gz");
    ASSERT_EQ(box.run({"--config", good, "-u"}).code, 0);
    const std::string database = box.mainDatabase().string();
    const auto size = fs::file_size(database);
    const std::string config = TestSupport::readFile(good);
    const std::string deep = std::string(300000, '[') + std::string(300000, ']');
    const struct {
        const char* why;
        const char* dictionary;
        const char* shipped; // the fixture the source takes the place of
        std::string source;
        const char* said;
    } cases[] = {
        {"antonyms: a sense nested deep", "JMDICT", "jmdict_antonyms_small.json",
         R"({"words":[{"kanji":[{"text":"上"}],"kana":[{"text":"うえ"}],"sense":)" + deep + "}]}",
         "is nested deeper than 32 levels"},
        {"synonyms: nested deep", "SYNONYMS", "synonyms_small.json", "[" + deep + "]", "is nested deeper than 32 levels"},
        {"synonyms: one huge entry", "SYNONYMS", "synonyms_small.json",
         R"([{"id":"1","items":[{"midashi":")" + std::string(4 << 20, 'a') + R"("}]}])",
         "holds more than 1 MB of JSON in one item"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string shipped = "file://" + TestCli::fixture(c.shipped);
        ASSERT_NE(config.find(shipped), std::string::npos);
        const fs::path source = box.root() / c.shipped;
        std::ofstream(source, std::ios::trunc) << c.source;
        std::string changed = config;
        changed.replace(changed.find(shipped), shipped.size(), "file://" + source.string());
        const std::string path = (box.root() / "hostile.yml").string();
        std::ofstream(path, std::ios::trunc) << changed;
        const TestCli::Run r = box.run({"--config", path, "-u", "--dict", c.dictionary, "--force"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
        EXPECT_FALSE(fs::exists(database + ".building"));
        EXPECT_TRUE(fs::exists(database));
    }
    EXPECT_GT(fs::file_size(database), size / 2);
}

// "--fetch-corpus" onto the main database killed between its two renames: the next run puts
// the previous corpus back before any command looks at it.
TEST(CliMaintenance, TheNextRunPutsBackACorpusLeftAsPrevious) {
    Sandbox box;
    ASSERT_EQ(box.run({"--config", box.writeConfig("good.yml", "kanjidic2_small.xml.gz"), "-u"}).code, 0);
    const std::string database = box.mainDatabase().string();
    fs::rename(database, database + ".previous");
    TestCli::Run listed = box.run({"--list-dicts"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_TRUE(fs::exists(database));
    EXPECT_FALSE(fs::exists(database + ".previous"));
}

// Ctrl-C (or SIGTERM) stops the running command where it is: its half-made files go, and
// the tool ends with 128 + the signal's number and says so. Each command is caught while it
// waits on a server that answers only when let go (or, for a script, while it loops).
TEST(CliFrame, CtrlCStopsALongCommandCleansUpAndEndsWith130) {
    TestSupport::LoopbackServer server;
    std::mutex mtx;
    std::condition_variable cv;
    int asked = 0;
    bool release = false;
    const auto stall = [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mtx);
        ++asked;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        res.set_content("{}", "application/json");
    };
    server.server().Get("/stall.json", stall);
    server.server().Get("/edict.utf8", stall);
    server.start();
    Sandbox box;
    // The dictionary update waits on its first download with its copy of the database made.
    std::string config = box.writeConfig("stall.yml", "kanjidic2_small.xml.gz");
    {
        std::ifstream in(config);
        std::stringstream text;
        text << in.rdbuf();
        std::string yaml = text.str();
        const std::string key = "  JLPT:\n    urls: \"";
        const auto at = yaml.find(key) + key.size();
        yaml.replace(at, yaml.find('"', at) - at, server.url("/edict.utf8"));
        std::ofstream(config, std::ios::trunc) << yaml;
    }
    ASSERT_EQ(box.run({"--config", box.writeConfig("good.yml", "kanjidic2_small.xml.gz"), "-u"}).code, 0);
    std::ofstream(box.root() / "endless.lua") << "print('running')\nio.stdout:flush()\nlocal n = 0\nwhile true do n = n + 1 end\n";
    const fs::path fetched = box.root() / "c.db3";
    const struct {
        const char* why;
        std::vector<std::string> args;
        int signal;
        bool waitsOnServer;
        fs::path leftover;
    } cases[] = {
        {"fetch", {"--fetch-corpus", fetched.string(), "--corpus-manifest", server.url("/stall.json")}, SIGINT, true,
         fetched.string() + ".incoming"},
        {"update", {"--config", config, "-u"}, SIGINT, true, box.mainDatabase().string() + ".building"},
        {"update, SIGTERM", {"--config", config, "-u"}, SIGTERM, true, box.mainDatabase().string() + ".building"},
        {"script", {"--script", (box.root() / "endless.lua").string()}, SIGINT, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        {
            std::lock_guard lock(mtx);
            asked = 0;
            release = false;
        }
        const int pid = box.start(c.args);
        ASSERT_GT(pid, 0);
        if (c.waitsOnServer) {
            std::unique_lock lock(mtx);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return asked > 0; }));
        } else {
            // The script says it runs once the tool has started (its signal handling with it);
            // its loop has no end.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!contains(TestSupport::readFile(box.root() / "stdout.txt"), "running\n") &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(contains(TestSupport::readFile(box.root() / "stdout.txt"), "running\n"));
        }
        // The update's copy is there while it waits: the signal has something to clean up.
        if (c.leftover.string().find(".building") != std::string::npos) {
            EXPECT_TRUE(fs::exists(c.leftover));
        }
        ::kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        {
            std::lock_guard lock(mtx);
            release = true;
        }
        cv.notify_all();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        std::ifstream in(box.root() / "stderr.txt");
        std::stringstream err;
        err << in.rdbuf();
        EXPECT_TRUE(contains(err.str(), "velto_cli: interrupted; the command was stopped")) << err.str();
        if (!c.leftover.empty()) {
            EXPECT_FALSE(fs::exists(c.leftover)) << c.leftover;
        }
    }
}

} // namespace
