// The set-up's check of the data sets no Debian package ships, and the corpus published from
// what is there: a missing data set is named with its source, licence and what the program
// lacks, and the dictionaries from the rest still give working lookups.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_dirs.h"
#include "velto_cli/cli_helpers.h"

namespace DataSetsTest {
namespace {

namespace fs = std::filesystem;
using TestCli::contains;
using TestCli::fixture;

using ShellRun = TestSupport::ShellOutcome;
const auto shell = TestSupport::runShell;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void copyFixture(const std::string& name, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
}

// The shared data folder as the set-up finds it, made of the small fixtures, without `missing`.
fs::path sharedData(const fs::path& root, const std::string& missing) {
    const fs::path data = root / "shared-data";
    copyFixture("kvg_small.tar.xz", data / "kanjivg/kvg_base.tar.xz");
    copyFixture("accents_small.txt", data / "kanjium/accents.txt");
    copyFixture("kanjium_lookalikes.txt", data / "kanjium/lookalikes.txt");
    copyFixture("kanjium_synonyms.txt", data / "kanjium/synonyms.txt");
    copyFixture("kanjium_antonyms.txt", data / "kanjium/antonyms.txt");
    copyFixture("jlpt/n5.csv", data / "jlpt/n5.csv");
    copyFixture("jlpt/n4.csv", data / "jlpt/n4.csv");
    for (const char* level : {"n1.csv", "n2.csv", "n3.csv"})
        std::ofstream(data / "jlpt" / level) << "expression,reading,meaning,tags,guid\n";
    copyFixture("tatoeba_small.tsv", data / "tatoeba/eng-jpn.tsv");
    const fs::path json = root / "jmdict_eng_common.json";
    fs::copy_file(fixture("jmdict_antonyms_small.json"), json);
    fs::create_directories(data / "jmdict-2016-common");
    EXPECT_EQ(shell("tar -czf " + quoted(data / "jmdict-2016-common/jmdict_eng_common.json.tgz") + " -C " +
                    quoted(root) + " jmdict_eng_common.json")
                  .code,
              0);
    fs::remove_all(data / missing);
    return data;
}

// Settings for the throwaway velto_cli of the publishing: Debian's dictionaries (EDICT,
// KANJIDIC2, MeCab's IPADIC) as the small fixtures, and the shared ones where the set-up laid
// them out, so the default layout is read and the build stays quick.
fs::path publishSettings(const fs::path& root, const fs::path& sources) {
    auto file = [](const fs::path& p) { return "file://" + p.string(); };
    auto local = [&](const std::string& rel) { return file(sources / rel); };
    const fs::path mecab = root / "mecab-src";
    fs::create_directories(mecab);
    for (const char* f : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"}) std::ofstream(mecab / f) << f;
    const std::vector<std::pair<std::string, std::string>> urls = {
        {"JLPT", local("jlpt/n1.csv") + " " + local("jlpt/n2.csv") + " " + local("jlpt/n3.csv") + " " +
                     local("jlpt/n4.csv") + " " + local("jlpt/n5.csv")},
        {"JMDICT", file(fixture("edict_small.utf8")) + " " + local("jmdict-2016-common/jmdict_eng_common.json.tgz")},
        {"TATOEBA", local("tatoeba/eng-jpn.tsv")},
        {"KANJIDICT", file(fixture("kanjidic2_small.xml.gz")) + " " + local("kanjium/lookalikes.txt") + " " +
                          local("kanjium/synonyms.txt") + " " + local("kanjium/antonyms.txt")},
        {"KANJI_VG", local("kanjivg/kvg_base.tar.xz")},
        {"SYNONYMS", file(fixture("synonyms_small.json"))},
        {"UNIDIC", file(fixture("ipadic/Verb.csv")) + " " + file(fixture("ipadic/Noun.csv")) + " " +
                       local("kanjium/accents.txt")},
    };
    const fs::path path = root / "publish.yml";
    std::ofstream cfg(path);
    cfg << "mecab:\n  dictionary_url: \"file://" << mecab.string() << "\"\n";
    cfg << "dictionaries:\n";
    for (const auto& [name, list] : urls) cfg << "  " << name << ":\n    urls: \"" << list << "\"\n";
    return path;
}

struct MissingCase {
    const char* label;
    const char* missing;                  // the data set's folder
    std::vector<const char*> setupSays;   // what the set-up names: file, source, licence, what is lacking
    const char* publishSays;              // how the dictionary update names it
    bool examples;                        // 食べる has example sentences in the published corpus
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.label; }

class OneDataSetMissing : public testing::TestWithParam<MissingCase> {};

TEST_P(OneDataSetMissing, SetUpNamesItAndThePublishedCorpusStillAnswers) {
    const MissingCase& c = GetParam();
    const fs::path root = TestSupport::tempDir("data-sets");
    const fs::path data = sharedData(root, c.missing);
    const fs::path deps = root / "deps";
    const std::string env = "VELTO_SHARED_DATA_DIR=" + quoted(data) + " VELTO_DEPS_DIR=" + quoted(deps) +
                            " HOME=" + quoted(root / "home") + " ";

    const ShellRun check = shell(env + "bash " + quoted(fs::path(VELTO_SOURCE_DIR) / "scripts/lay_out_data.sh"));
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_TRUE(contains(check.out, "setup: data set missing: ")) << check.out;
    for (const char* words : c.setupSays) EXPECT_TRUE(contains(check.out, words)) << words << "\n" << check.out;
    // Only the files of the one that is missing are named, and the rest is laid out.
    const std::string named = "data set missing: ";
    for (auto at = check.out.find(named); at != std::string::npos; at = check.out.find(named, at + 1))
        EXPECT_EQ(check.out.compare(at + named.size(), std::strlen(c.missing) + 1, std::string(c.missing) + "/"), 0) << check.out;
    EXPECT_FALSE(fs::exists(deps / "sources" / c.missing));
    EXPECT_TRUE(fs::is_symlink(deps / "sources/kanjivg"));

    const fs::path server = root / "server";
    const ShellRun publish = shell(env + "VELTO_BUILD_DIR=" + quoted(fs::path(VELTO_BIN_DIR).parent_path()) + " bash " +
                              quoted(fs::path(VELTO_SOURCE_DIR) / "scripts/publish_corpus.sh") + " --server " +
                              quoted(server) + " --settings " + quoted(publishSettings(root, deps / "sources")));
    ASSERT_EQ(publish.code, 0) << publish.out;
    EXPECT_TRUE(contains(publish.out, c.publishSays)) << publish.out;
    ASSERT_TRUE(fs::exists(server / "corpus/velto_corpus_manifest.json")) << publish.out;

    const fs::path unpacked = root / "unpacked";
    fs::create_directories(unpacked);
    ASSERT_EQ(shell("tar -xzf " + quoted(server / "corpus/velto_corpus.tar.gz") + " -C " + quoted(unpacked)).code, 0);
    const fs::path script = root / "lookup.lua";
    std::ofstream(script) << "local e = velto.lookup('食べる')[1]\n"
                             "print(e.writings[1], e.readings[1], e.meanings[1])\n"
                             "print('jlpt', velto.jlpt('食べる') or '-')\n"
                             "local found, examples = pcall(velto.examples, '食べる')\n"
                             "print('examples', found and #examples or 'none')\n";
    TestCli::Sandbox box;
    const TestCli::Run lookup = box.run({"--corpus", (unpacked / "corpus.db3").string(), "--script", script.string()});
    EXPECT_EQ(lookup.code, 0) << lookup.out << lookup.err;
    EXPECT_TRUE(contains(lookup.out, "食べる\tたべる\tto eat")) << lookup.out << lookup.err;
    EXPECT_TRUE(contains(lookup.out, "jlpt\t5\n")) << lookup.out << lookup.err;
    if (c.examples) {
        EXPECT_FALSE(contains(lookup.out, "examples\tnone") || contains(lookup.out, "examples\t0\n")) << lookup.out;
    } else {
        EXPECT_TRUE(contains(lookup.out, "examples\tnone\n")) << lookup.out << lookup.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DataSets, OneDataSetMissing,
    testing::Values(
        // A whole dictionary without its source: left out of the corpus, the others built.
        MissingCase{"tatoeba", "tatoeba", {"tatoeba/eng-jpn.tsv", "https://tatoeba.org", "CC BY 2.0 FR", "example sentences"},
                    "Dictionary TATOEBA skipped: its source ", false},
        // Sources that add to dictionaries of Debian's data: those are built without them.
        MissingCase{"kanjium", "kanjium", {"kanjium/accents.txt", "mifunetoshiro/kanjium", "CC BY-SA 4.0", "pitch accents"},
                    "Imported without a source that is not there: UNIDIC: ", true}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace DataSetsTest
