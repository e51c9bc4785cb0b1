/*
 * Runs the console tool with --script on small Lua sources and compares its exit code and its two
 * output streams. Sources go through script(), whose returned path becomes the argument. Most
 * tests share the box of TestCorpus, where a file name used again is overwritten; one makes a box
 * of its own to see what still works without dictionaries, and the last takes its script from the
 * README.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "velto_cli/corpus_helpers.h"

namespace {

namespace fs = std::filesystem;

using TestCli::contains;

// Writes the script into the sandbox and returns its path.
std::string script(const TestCli::Sandbox& box, const std::string& name, const std::string& source) {
    const fs::path path = box.root() / name;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(path, std::ios::binary) << source;
    return path.string();
}

struct ScriptCase {
    const char* why;
    std::string source;
    std::string out;   // the whole standard output
};

// Lua's print puts a tab between its arguments and a newline after them, so one string per case
// pins both values and order. The row for 食べた ends in 1, its number of reasons, and 映画 has no
// level and prints nil.
TEST(Script, TheVeltoModuleReachesTheCoreFunctions) {
    const auto& box = TestCorpus::sandbox();
    const std::vector<ScriptCase> cases = {
        {"kana and romaji",
         "print(velto.hiragana('ネコ'), velto.katakana('ねこ'), velto.kana('neko'), velto.kana('neko', 'katakana'))\n"
         "print(velto.romaji('しんぶん'), velto.romaji('しんぶん', 'kunrei'), velto.romaji('ちず', 'kunrei'))\n",
         "ねこ\tネコ\tねこ\tネコ\nshinbun\tsinbun\ttizu\n"},
        {"words with their dictionary forms and readings",
         "for _, w in ipairs(velto.words('昨日、寿司を食べた')) do\n"
         "  print(w.text, w.dictionary_form, w.reading or '-', w.known, #w.reasons)\n"
         "end\n",
         "昨日\t昨日\tきのう\ttrue\t0\n、\t、\t-\tfalse\t0\n寿司\t寿司\tすし\ttrue\t0\nを\tを\tを\ttrue\t0\n食べた\t食べる\tたべる\ttrue\t1\n"},
        {"deinflection", "local d = velto.deinflect('食べなかった')[1]\nprint(d.form, d.validated, table.concat(d.reasons, ','))\n",
         "食べる\ttrue\tnegative,past\n"},
        {"dictionary lookup by writing and by reading",
         "for _, key in ipairs({'猫', 'ねこ'}) do\n"
         "  local e = velto.lookup(key)[1]\n"
         "  print(#velto.lookup(key), e.writings[1], e.readings[1], e.meanings[1], e.common)\n"
         "end\n"
         "print(#velto.lookup('ない言葉'))\n",
         "1\t猫\tねこ\tcat\ttrue\n1\t猫\tねこ\tcat\ttrue\n0\n"},
        {"dictionary lookup by English and romaji, as the dictionary screen searches",
         "print(velto.lookup('to eat')[1].writings[1], velto.lookup('eat')[1].writings[1], velto.lookup('yomu')[1].writings[1])\n",
         "食べる\t食べる\t読む\n"},
        {"example sentences", "for _, s in ipairs(velto.examples('猫', 2)) do print(s.japanese, s.english) end\n",
         "私は猫が好きです。\tI like cats.\n猫の本がある。\tThere is a cat's book.\n"},
        {"JLPT levels", "print(velto.jlpt('学生'), velto.jlpt('猫'), velto.jlpt('映画'))\n", "4\t5\tnil\n"},
        {"the module is also what require gives", "print(require('velto') == velto)\n", "true\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TestCli::Run r = TestCorpus::run({"--script", script(box, "case.lua", c.source)});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
    }
}

// Only fragments are compared: the tab ties 食べる to the first print, the bar to the loop over the
// morphemes, so both functions are seen to give the dictionary form.
TEST(Script, TheLemmaComesFromTheMorphemeDictionary) {
    const TestCli::Run r = TestCorpus::run(
        {"--script", script(TestCorpus::sandbox(), "lemma.lua",
                            "local l = velto.lemma('食べた')\nprint(l.lemma, l.found)\n"
                            "for _, m in ipairs(velto.morphemes('寿司を食べた')) do io.write(m.lemma, '|') end\nprint()\n")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "食べる\t")) << r.out;
    EXPECT_TRUE(contains(r.out, "食べる|")) << r.out;
}

struct ErrorCase {
    const char* why;
    std::string source;
    std::string out;   // what was printed before the error
    std::string err;   // part of the error stream
};

TEST(Script, ErrorsNameTheScriptLineAndEndWithOne) {
    const auto& box = TestCorpus::sandbox();
    // The cases all write this one file, so the expected messages can hold its path before it
    // exists.
    const std::string path = (box.root() / "bad.lua").string();
    const std::vector<ErrorCase> cases = {
        {"a raised error", "print('before')\nlocal x = 1\nerror('boom')\n", "before\n", path + ":3: boom"},
        {"a syntax error runs nothing", "print('before')\nlocal = 3\n", "", path + ":2:"},
        {"a bad argument to the module", "\n\nvelto.words()\n", "", path + ":3: bad argument #1 to 'words'"},
        {"a negative count", "velto.examples('猫', -1)\n", "", path + ":1: bad argument #2 to 'examples'"},
        {"an error inside a function shows the stack", "local function f()\n  return nil + 1\nend\nf()\n", "",
         path + ":2: attempt to perform arithmetic on a nil value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TestCli::Run r = TestCorpus::run({"--script", script(box, "bad.lua", c.source)});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
    }
    const TestCli::Run missing = TestCorpus::run({"--script", (box.root() / "missing.lua").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(contains(missing.err, "cannot open " + (box.root() / "missing.lua").string())) << missing.err;
}

TEST(Script, PrecompiledChunksAreRefused) {
    const auto& box = TestCorpus::sandbox();
    // The length 6 keeps the final zero byte, at which the string would otherwise end. The escape
    // byte followed by Lua is the signature that marks a compiled chunk.
    const TestCli::Run r = TestCorpus::run({"--script", script(box, "chunk.luac", std::string("\x1bLua\x54\x00", 6) + "rest")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "attempt to load a binary chunk")) << r.err;
}

TEST(Script, WithoutDictionariesOnlyTheirFunctionsFail) {
    TestCli::Sandbox box;
    const TestCli::Run kana = box.run({"--script", script(box, "kana.lua", "print(velto.katakana('ねこ'))\n")});
    EXPECT_EQ(kana.code, 0) << kana.err;
    EXPECT_EQ(kana.out, "ネコ\n");
    const TestCli::Run lookup = box.run({"--script", script(box, "lookup.lua", "print('x')\nvelto.lookup('猫')\n")});
    EXPECT_EQ(lookup.code, 1);
    EXPECT_TRUE(contains(lookup.err, "lookup.lua:2: no word dictionary (are the dictionaries built?")) << lookup.err;
}

// The example of the README, run as a reader would run it.
TEST(Script, TheReadmeExampleRuns) {
    const std::string readme = TestCorpus::slurp(std::string(VELTO_SOURCE_DIR) + "/README.md");
    const auto section = readme.find("## Lua scripts");
    ASSERT_NE(section, std::string::npos);
    // Searching from the heading skips Lua blocks further up. The 7 is the length of the opening
    // fence with its newline; the search for the closing fence starts past it, or it would find
    // the opening one again. With begin at 100 and end at 150, the script is the 43 characters
    // from 107 on.
    const auto begin = readme.find("```lua\n", section);
    ASSERT_NE(begin, std::string::npos);
    const auto end = readme.find("```", begin + 7);
    ASSERT_NE(end, std::string::npos);
    const auto& box = TestCorpus::sandbox();
    const std::string path = script(box, "words.lua", readme.substr(begin + 7, end - begin - 7));
    const TestCli::Run r =
        TestCorpus::runWithInput(box, {"--config", TestCorpus::configPath(), "--script", path}, "私は猫が好きです。\n学生は寿司を食べた\n");
    EXPECT_EQ(r.code, 0) << r.err;
    // These rows come from both input sentences; 食べた has a dash where 猫 and 学生 have their level.
    EXPECT_TRUE(contains(r.out, "猫\t猫\tねこ\t5\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "食べた\t食べる\tたべる\t-\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "学生\t学生\tがくせい\t4\n")) << r.out;
}

} // namespace
