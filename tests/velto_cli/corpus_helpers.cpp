/*
 * Builds one small dictionary database on first use and lets tests run velto_cli against it. The
 * first call that needs the corpus writes source files into a sandbox, points a copy of the base
 * settings at them and imports four dictionaries; later calls share that sandbox and settings
 * file. Runs that need standard input go through a shell command instead, with input and output
 * passed as files in the sandbox root.
 */
#include "velto_cli/corpus_helpers.h"

#include "support/sanitizer_options.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace TestCorpus {
namespace {

namespace fs = std::filesystem;

struct Corpus {
    TestCli::Sandbox box;
    std::string config;

    Corpus() {
        const fs::path src = box.root() / "src";
        fs::create_directories(src / "jlpt");
        {
            std::ofstream tsv(src / "sentences.tsv");
            // Paired by index with sentences(): a sentence added there needs its English here, or
            // the loop reads past the end of this array.
            const char* english[] = {"I like cats.", "There is a cat's book.", "I watch a film.", "All cat.", "Cat underscore.",
                                     "A student and a cat study."};
            for (std::size_t i = 0; i < sentences().size(); ++i)
                tsv << "eng\tjpn\t" << english[i] << "\t" << sentences()[i] << "\n";
        }
        std::ofstream(src / "jlpt" / "n5.csv") << "expression,reading,meaning,tags,guid\n"
                                                  "私,わたし,I,JLPT,a1\nは,は,topic,JLPT,a2\n猫,ねこ,cat,JLPT,a3\n"
                                                  "が,が,subject,JLPT,a4\n好き,すき,liked,JLPT,a5\nです,です,is,JLPT,a6\n"
                                                  "本,ほん,book,JLPT,a7\nの,の,of,JLPT,a8\nある,ある,be,JLPT,a9\n";
        std::ofstream(src / "jlpt" / "n4.csv") << "expression,reading,meaning,tags,guid\n学生,がくせい,student,JLPT,b1\n";
        config = slurp(box.writeConfig("base.yml", "kanjidic2_small.xml.gz"));
        // replaceAll() changes nothing when the text is absent, so these URLs must match the base
        // settings exactly, or the import would keep reading the small fixtures.
        replaceAll(config, "file://" + TestCli::fixture("tatoeba_small.tsv"), "file://" + (src / "sentences.tsv").string());
        replaceAll(config, "file://" + TestCli::fixture("edict_small.utf8"),
                   "file://" + std::string(VELTO_FIXTURES_DIR) + "/segmenter/edict_sentences.utf8");
        replaceAll(config, "file://" + TestCli::fixture("jlpt/n5.csv"), "file://" + (src / "jlpt" / "n5.csv").string());
        replaceAll(config, "file://" + TestCli::fixture("jlpt/n4.csv"), "file://" + (src / "jlpt" / "n4.csv").string());
        const std::string path = (box.root() / "sentences.yml").string();
        std::ofstream(path) << config;
        // Up to here config held the settings text; from now on it holds the path of the file.
        config = path;
        for (const char* dict : {"JMDICT", "TATOEBA", "JLPT", "UNIDIC"}) {
            const TestCli::Run r = box.run({"--config", config, "-u", "--dict", dict});
            if (r.code != 0) throw std::runtime_error(std::string("building ") + dict + " failed: " + r.err);
        }
    }
};

Corpus& corpus() {
    // If the constructor throws, the static stays uninitialised and the next call builds again
    // from the start.
    static Corpus c;
    return c;
}

} // namespace

const TestCli::Sandbox& sandbox() { return corpus().box; }

TestCli::Run run(std::vector<std::string> args) {
    // Goes in front, so the option precedes the caller's subcommand.
    args.insert(args.begin(), {"--config", corpus().config});
    return corpus().box.run(args);
}

const std::vector<std::string>& sentences() {
    static const std::vector<std::string> list = {"私は猫が好きです。", "猫の本がある。", "映画を見る。",
                                                  "100%の猫",          "猫_です",        "学生と猫の勉強。"};
    return list;
}

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement containing the searched text
    // ends: "a" to "aa" turns "aba" into "aabaa". An empty search text would never end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

} // namespace TestCorpus

namespace TestCorpus {

// Unlike run(), this adds no "--config"; callers pass configPath() themselves. The file names are
// fixed, so each call on a box overwrites the last one's files.
TestCli::Run runWithInput(const TestCli::Sandbox& box, std::vector<std::string> args, const std::string& input) {
    namespace fs = std::filesystem;
    const fs::path in = box.root() / "stdin.txt", out = box.root() / "stdout.txt", err = box.root() / "stderr.txt";
    // The temporary stream closes at the end of the statement, so the input is on disk before the
    // shell opens it.
    std::ofstream(in, std::ios::binary) << input;
    auto quote = [](const std::string& s) {
        std::string q = "'";
        // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    // The same environment as the sandbox's own runs.
    std::string cmd = "env -i HOME=" + quote((box.root() / "home").string()) + " PATH=/usr/bin:/bin VELTO_DEPS_DIR=" +
                      quote((box.root() / "deps").string()) + " LANG=C.UTF-8 ";
    for (const auto& option : TestSupport::sanitizerOptions()) cmd += quote(option) + " ";
    cmd += quote((box.root() / "bin" / "velto_cli").string());
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " <" + quote(in.string()) + " >" + quote(out.string()) + " 2>" + quote(err.string());
    const int status = std::system(cmd.c_str());
    TestCli::Run r;
    // The code is -1 when the shell did not exit normally.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out.string());
    r.err = slurp(err.string());
    return r;
}

std::string configPath() { return corpus().config; }

} // namespace TestCorpus
